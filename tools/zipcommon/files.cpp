// Temporary siblings, durable renames and small path helpers; see files.h.
#include "files.h"
#include "names.h"

#include <fcntl.h>
#include <signal.h>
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, RemovePendingTemp);
}

void SetPending(const std::string& path) {
    // Blocked while the buffer changes, so the handler never sees half a name.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    std::snprintf(PendingTemp, sizeof PendingTemp, "%s", path.c_str());
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
}  // namespace

bool CreateTempSibling(const std::string& folder, TempFile& temp) {
    WatchSignals();
    // In the DOS view a folder without its write bit takes no new name, as
    // for Cartix itself, also when the tool runs as root.
    struct stat info;
    if (UsingDosView() && stat(folder.empty() ? "." : folder.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;
    }
    std::string pattern = (folder.empty() ? std::string() : folder + "/") + ".cartix-tmp.XXXXXX";
    if (pattern.size() >= sizeof PendingTemp) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::string path = pattern;
    SetPending("");
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return false;
    SetPending(path);
    temp.Path = path;
    temp.Fd = fd;
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void DiscardTemp(TempFile& temp) {
    int saved = errno;
    if (temp.Fd >= 0) close(temp.Fd);
    if (!temp.Path.empty()) unlink(temp.Path.c_str());
    SetPending("");
    temp = TempFile();
    errno = saved;
}

bool CloseTemp(TempFile& temp, bool sync) {
    bool ok = !sync || fsync(temp.Fd) == 0;
    int saved = errno;
    if (close(temp.Fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    temp.Fd = -1;
    errno = saved;
    return ok;
}

bool RenameInto(const std::string& from, const std::string& to, bool replace) {
    if (replace) {
        if (rename(from.c_str(), to.c_str()) != 0) return false;
    } else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without that rename: a hard link fails just the same
        // when the name is taken.
        if (link(from.c_str(), to.c_str()) != 0) return false;
        unlink(from.c_str());
    }
    SetPending("");
    return true;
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

std::string PrintableName(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}
