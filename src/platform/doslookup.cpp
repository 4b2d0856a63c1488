// Finding the host entry a DOS name stands for: the exact name first, then
// the names equal to it without regard to case, each held to the drive's
// rules for links; and the attributes DOS shows for what was found.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

std::string RealPathOf(const std::string& host) {
    char buffer[PATH_MAX];
    return realpath(host.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool InsideFolder(const std::string& real, const std::string& root) {
    if (root == "/") return !real.empty();
    return real == root ||
        (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
}

bool CheckHostEntry(int drive, const std::string& host, struct stat& info, bool& outsideLink) {
    outsideLink = false;
    if (lstat(host.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
        if (stat(host.c_str(), &info) != 0) return false;
        bool inside = InsideFolder(RealPathOf(host), DosView.Drives[drive].RealRoot);
        // A folder outside would open a whole tree above the root; a single
        // file outside (a shipped tool linked in) is reachable, read-only.
        if (!inside && !S_ISREG(info.st_mode)) return false;
        outsideLink = !inside;
    }
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

std::uint8_t AttributesOf(int drive, const struct stat& info, bool outsideLink) {
    bool cdrom = DosView.Drives[drive].Cdrom;
    bool writable = (info.st_mode & S_IWUSR) != 0;
    if (S_ISDIR(info.st_mode))
        return static_cast<std::uint8_t>(AttrDirectory | (!cdrom && !writable ? AttrReadOnly : 0));
    return static_cast<std::uint8_t>(AttrArchive | (cdrom || !writable || outsideLink ? AttrReadOnly : 0));
}

bool FindHostEntry(int drive, const std::string& dir, const std::string& name, std::string& found, struct stat& info,
                   bool& outsideLink) {
    if (CheckHostEntry(drive, dir + "/" + name, info, outsideLink)) {
        found = name;
        return true;
    }
    std::vector<std::string> candidates;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != name && DosSameName(n, name)) candidates.push_back(n);
        }
        closedir(d);
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& c : candidates)
        if (CheckHostEntry(drive, dir + "/" + c, info, outsideLink)) {
            found = c;
            return true;
        }
    return false;
}
