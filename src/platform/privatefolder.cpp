// Private folders at a drive's root, marked and locked as the program's;
// see privatefolder.h.
#include "platform/privatefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

namespace {

// A few fixed names, so that finding what a killed run left takes a few
// lookups at the root rather than a read of it. Each is a valid 8.3 name,
// so that a child can be started there by its DOS path.
constexpr int Slots = 8;
// The mark: no DOS name reaches it, so the DOS view never lists it.
const char* const Mark = ".cartix-owner";

struct HeldFolder {
    std::string DosPath;
    std::string Host;
    int Lock = -1;  // the mark, locked for as long as the folder is in use
};

std::vector<HeldFolder> Held;
bool ExitHookSet = false;

std::string SlotName(int slot) { return "CARTIX.~" + std::to_string(slot); }

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes everything in the folder but the mark, then the mark and the
// folder. Anything that will not go keeps the mark in place, so a later
// run tries again.
void Clear(const std::string& host) {
    bool emptied = true;
    if (DIR* d = opendir(host.c_str())) {
        int fd = dirfd(d);
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || name == Mark) continue;
            if (unlinkat(fd, name.c_str(), 0) != 0 && unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) emptied = false;
        }
        closedir(d);
    }
    if (!emptied) return;
    unlink((host + "/" + Mark).c_str());
    rmdir(host.c_str());
}

void RemoveStale(const std::string& host) {
    struct stat folder;
    if (lstat(host.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return;
    int fd = open((host + "/" + Mark).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // No mark: a folder of that name that is not the program's keeps all
        // it holds; an empty one is what a run killed before marking it left.
        if (errno == ENOENT) rmdir(host.c_str());
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) Clear(host);
    close(fd);
}

void RemoveAllHeld() {
    while (!Held.empty()) DosRemovePrivateFolder(Held.back().DosPath);
}

// The host root of a drive the program may make folders in, or "".
std::string WritableRoot(int drive) {
    if (drive < 0 || drive >= DriveCount) return "";
    const DosDrive& d = DosView.Drives[drive];
    struct stat root;
    if (!d.Mapped || d.Cdrom || stat(d.Root.c_str(), &root) != 0 || !(root.st_mode & S_IWUSR)) return "";
    return d.Root;
}

bool IsHeld(const std::string& host) {
    for (const HeldFolder& h : Held)
        if (h.Host == host) return true;
    return false;
}

}  // namespace

std::string DosMakePrivateFolder(int drive) {
    std::string root = WritableRoot(drive);
    if (root.empty()) return "";
    for (int slot = 0; slot < Slots; ++slot) {
        std::string host = JoinHost(root, {SlotName(slot)});
        if (IsHeld(host)) continue;
        if (mkdir(host.c_str(), 0700) != 0) {
            if (errno != EEXIST) return "";  // a full or read-only drive
            RemoveStale(host);
            if (mkdir(host.c_str(), 0700) != 0) {
                if (errno != EEXIST) return "";
                continue;
            }
        }
        // Locked once made; another run that looked in between and took the
        // folder for a stale one may have removed it, so the mark must still
        // be the one locked here.
        std::string mark = host + "/" + Mark;
        int fd = open(mark.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat locked, named;
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &locked) == 0 && lstat(mark.c_str(), &named) == 0 &&
            SameEntry(locked, named)) {
            if (!ExitHookSet) {
                std::atexit(RemoveAllHeld);
                ExitHookSet = true;
            }
            std::string dosPath = DosPathText(drive, {SlotName(slot)});
            Held.push_back({dosPath, host, fd});
            return dosPath;
        }
        if (fd >= 0) close(fd);
        rmdir(host.c_str());
    }
    return "";
}

void DosRemovePrivateFolder(const std::string& dosPath) {
    for (std::size_t i = 0; i < Held.size(); ++i) {
        if (Held[i].DosPath != dosPath) continue;
        HeldFolder folder = Held[i];
        Held.erase(Held.begin() + static_cast<std::ptrdiff_t>(i));
        Clear(folder.Host);
        close(folder.Lock);
        return;
    }
}

void DosRemoveStalePrivateFolders(int drive) {
    std::string root = WritableRoot(drive);
    if (root.empty()) return;
    for (int slot = 0; slot < Slots; ++slot) {
        std::string host = JoinHost(root, {SlotName(slot)});
        if (!IsHeld(host)) RemoveStale(host);
    }
}
