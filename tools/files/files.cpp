// Temporary siblings, durable renames and small path helpers; see files.h.
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The temporary file to remove if a signal ends the program; a plain
// buffer so that the handler needs nothing but unlink.
char PendingTemp[4096];

void RemovePendingTemp(int sig) {
    if (PendingTemp[0]) unlink(PendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

void WatchSignals() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGBUS}) signal(sig, RemovePendingTemp);
}

void SetPending(const std::string& path) {
    // Blocked while the buffer changes, so the handler never sees half a name.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    std::snprintf(PendingTemp, sizeof PendingTemp, "%s", path.c_str());
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A fixed set of names, so that a run finds the leftovers of a killed run
// with a few lookups instead of reading a folder of thousands of archives.
constexpr int TempSlots = 16;

std::string SlotPath(const std::string& folder, int slot) {
    return (folder.empty() ? std::string() : folder + "/") + ".cartix-tmp." + std::to_string(slot);
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the file in a slot when no running tool holds its lock: the
// writer that made it was killed before it could clean up.
void RemoveIfStale(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && SameEntry(held, named))
        unlink(path.c_str());
    close(fd);
}
}  // namespace

bool CreateTempSibling(const std::string& folder, TempFile& temp) {
    WatchSignals();
    if (SlotPath(folder, TempSlots).size() >= sizeof PendingTemp) {
        errno = ENAMETOOLONG;
        return false;
    }
    SetPending("");
    for (int slot = 0; slot < TempSlots; ++slot) {
        std::string path = SlotPath(folder, slot);
        const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = open(path.c_str(), flags, 0600);
        if (fd < 0 && errno == EEXIST) {
            // Taken by a running tool, or left by a killed one: only the
            // second is cleared, so that every run frees what it meets.
            RemoveIfStale(path);
            fd = open(path.c_str(), flags, 0600);
        }
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Held until the file is renamed or removed. Another run may have
        // taken the lock for a moment and removed the new file as stale
        // before it was locked here; then the next slot is tried.
        struct stat held, named;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 ||
            !SameEntry(held, named)) {
            close(fd);
            continue;
        }
        SetPending(path);
        temp.Path = path;
        temp.Fd = fd;
        return true;
    }
    errno = EBUSY;
    return false;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void DiscardTemp(TempFile& temp) {
    int saved = errno;
    if (!temp.Path.empty()) unlink(temp.Path.c_str());
    if (temp.Fd >= 0) close(temp.Fd);
    SetPending("");
    temp = TempFile();
    errno = saved;
}

bool FinishTemp(TempFile& temp, const std::string& to, bool replace, bool sync) {
    if (sync && fsync(temp.Fd) != 0) return false;
    if (replace) {
        if (rename(temp.Path.c_str(), to.c_str()) != 0) return false;
    } else if (renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without that rename: a hard link fails just the same
        // when the name is taken.
        if (link(temp.Path.c_str(), to.c_str()) != 0) return false;
        unlink(temp.Path.c_str());
    }
    SetPending("");
    temp.Path.clear();
    // The lock goes with the descriptor, only now that the name is gone.
    bool ok = close(temp.Fd) == 0;
    temp.Fd = -1;
    return ok;
}

bool SyncFolder(const std::string& folder) {
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    close(fd);
    return ok;
}
std::string FolderOf(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string BaseNameOf(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

unsigned NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
        : lead >= 0xE0 && lead < 0xF0                 ? 3
        : lead >= 0xC2 && lead < 0xE0                 ? 2
                                                      : 0;
    if (length == 0 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

std::string PrintableName(const std::string& name) {
    std::string shown;
    auto escape = [&](unsigned char c) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
    };
    for (std::size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) escape(c);
            else shown += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = Utf8SequenceLength(name, i);
        bool c1Control = length == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;  // U+0080..U+009F
        if (length == 0 || c1Control) {
            escape(c);
            ++i;
            continue;
        }
        shown.append(name, i, length);
        i += length;
    }
    return shown;
}
