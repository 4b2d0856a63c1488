// DOS paths and host paths: a DOS path resolved to the host entry it leads
// to (drive prefix, current directory, "." and "..", each name cut and
// found in any case, never above the drive's root), and a host path turned
// back into the DOS path of the drive that holds it.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

namespace {

// The DOS components of `host` below the root of `drive` (either form of
// the root); false when it lies elsewhere or a name is no DOS name.
bool DosPartsBelow(int drive, const std::string& host, std::vector<std::string>& parts, std::size_t& rootLength) {
    const DosDrive& d = DosView.Drives[drive];
    // The mapped root is tried first, then the resolved one, so a path matches whether or not its
    // links were followed. With root "/data/c", "/data/c/GAMES/A.GB" gives "GAMES" and "A.GB".
    for (const std::string* root : {&d.Root, &d.RealRoot}) {
        if (root->empty() || !InsideFolder(host, *root)) continue;
        std::string_view rest = std::string_view(host).substr(*root == "/" ? 0 : root->size());
        parts.clear();
        bool valid = true;
        for (std::string_view p : SplitAt(rest, '/')) {
            if (p.empty()) continue;
            parts.emplace_back(p);
            // One component that is not already in 8.3 form spoils the whole path, because DOS
            // could not spell it.
            if (!(valid = ValidDosName(parts.back()))) break;
        }
        if (!valid) continue;
        rootLength = root->size();
        return true;
    }
    return false;
}

// A folder that cannot be examined counts as closed to new names.
bool FolderTakesNoNewNames(const std::string& dir) {
    struct stat folder;
    return stat(dir.c_str(), &folder) != 0 || !(folder.st_mode & S_IWUSR);
}

}  // namespace

int DosPlaceOfHost(const std::string& host, std::vector<std::string>& parts) {
    int best = -1;
    std::size_t bestLength = 0;
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (!DosView.Drives[drive].Mapped) continue;
        std::vector<std::string> p;
        std::size_t length = 0;
        // With C on "/data" and D on "/data/d", a path under "/data/d" goes to D. Equal lengths
        // keep the lower letter, and parts is written just when a drive matches.
        if (DosPartsBelow(drive, host, p, length) && (best < 0 || length > bestLength)) {
            best = drive;
            bestLength = length;
            parts = p;
        }
    }
    return best;
}

std::string NormalHostPath(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::string_view p : SplitAt(path, '/')) {
        // Works on the text alone: ".." drops the name before it even if that is a link, and is
        // ignored at the root.
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
    }
    std::string out;
    for (std::string_view p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? "/" : out;
}

std::string HostWorkingDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string AbsoluteHostPath(const std::string& path, const std::string& base) {
    return NormalHostPath(!path.empty() && path[0] == '/' ? path : base + "/" + path);
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
    std::string host = root;
    // The test for a closing slash keeps the root "/" from giving "//GAMES".
    for (const std::string& p : parts) host += (host.empty() || host.back() != '/' ? "/" : "") + p;
    return host;
}

std::string DosPathText(int drive, const std::vector<std::string>& parts) {
    std::string path = std::string(1, static_cast<char>('A' + drive)) + ":";
    if (parts.empty()) return path + "\\";
    for (const std::string& p : parts) path += "\\" + p;
    return path;
}

// Compares with the mapped roots and not the resolved ones, and does not check names, so it suits
// host paths built by JoinHost from a drive's Root.
int DriveOfHost(const std::string& host) {
    int best = -1;
    std::size_t bestLength = 0;
    for (int drive = 0; drive < DriveCount; ++drive) {
        const DosDrive& d = DosView.Drives[drive];
        if (d.Mapped && InsideFolder(host, d.Root) && (best < 0 || d.Root.size() > bestLength)) {
            best = drive;
            bestLength = d.Root.size();
        }
    }
    return best;
}

int DriveOfPath(std::string_view path, std::string_view& rest) {
    if (path.size() >= 2 && path[1] == ':') {
        rest = path.substr(2);
        char letter = DosUpper(path[0]);
        if (letter < 'A' || letter > 'Z') return -1;
        return letter - 'A';
    }
    rest = path;
    return DosView.CurrentDrive;
}

int DosDriveOfPath(std::string_view path) {
    std::string_view rest;
    return DriveOfPath(path, rest);
}

int LocatePath(const std::string& path, bool mustExist, DosLocation& where) {
    where = DosLocation{};
    std::string_view rest;
    // With nothing named, the error depends on whether the caller wanted an existing file or a
    // place for a new one.
    if (path.empty()) return mustExist ? ErrFileNotFound : ErrPathNotFound;
    int drive = DriveOfPath(path, rest);
    if (drive < 0 || !DosView.Drives[drive].Mapped) return ErrInvalidDrive;
    const DosDrive& d = DosView.Drives[drive];
    where.Drive = drive;

    bool absolute = !rest.empty() && rest[0] == '\\';
    if (absolute) rest.remove_prefix(1);
    std::vector<std::string_view> names = SplitAt(rest, '\\');
    // A final backslash ends the path; it names nothing more.
    if (names.back().empty()) names.pop_back();
    // The device test comes before any folder is looked up, so "C:\NOWHERE\CON.TXT" succeeds as
    // CON. Host and Parts stay empty then, and callers must check Device first.
    if (!names.empty()) {
        where.Device = DeviceOf(names.back());
        if (!where.Device.empty()) return DosOk;
    }
    // A path without a leading backslash starts at the named drive's own current directory, even
    // when another drive is current.
    std::vector<std::string> parts = absolute ? std::vector<std::string>() : d.Current;
    for (std::size_t k = 0; k < names.size(); ++k) {
        bool last = k + 1 == names.size();
        std::string_view raw = names[k];
        if (raw == ".") continue;
        if (raw == "..") {
            if (parts.empty()) return ErrPathNotFound;
            parts.pop_back();
            continue;
        }
        if (!DeviceOf(raw).empty()) return ErrPathNotFound;
        std::string cut;
        // An empty name in the middle, as in "A\\B", fails here too. Long names are shortened and
        // not refused: "LONGFILENAME.TEXT" is looked up as "LONGFILE.TEX".
        if (!CutName(raw, cut)) return last ? ErrFileNotFound : ErrPathNotFound;
        std::string dir = JoinHost(d.Root, parts), found;
        struct stat info;
        bool outside = false;
        if (!FindHostEntry(drive, dir, cut, found, info, outside)) {
            if (!last) return ErrPathNotFound;
            // Only the last name may be missing. Its folder has been found by now, so Host is a
            // path where the entry can be created.
            if (mustExist) return ErrFileNotFound;
            where.ParentReadOnly = FolderTakesNoNewNames(dir);
            parts.push_back(cut);
            where.Parts = parts;
            where.Host = JoinHost(d.Root, parts);
            return DosOk;
        }
        if (!last && !S_ISDIR(info.st_mode)) return ErrPathNotFound;
        // The host's spelling is kept, not the program's, because the next lookup builds its
        // folder path from these parts.
        parts.push_back(found);
        if (last) {
            where.Exists = true;
            where.IsDir = S_ISDIR(info.st_mode);
            where.ReadOnly = (AttributesOf(drive, info, outside) & AttrReadOnly) != 0;
            where.ParentReadOnly = FolderTakesNoNewNames(dir);
        }
    }
    // Exists is still false when the last name was "." or "..", or when no names were given; each
    // such path ends at a folder.
    if (!where.Exists) {
        // The path ended at a folder reached through "." or "..", or a root.
        where.Exists = true;
        where.IsDir = true;
        struct stat info;
        std::string host = JoinHost(d.Root, parts);
        where.ReadOnly = !d.Cdrom && stat(host.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR);
    }
    where.Parts = parts;
    where.Host = JoinHost(d.Root, parts);
    return DosOk;
}

std::string DosHostPath(const std::string& path) {
    DosLocation where;
    // A missing last name is accepted, so the result may be a file yet to be created; an empty
    // string stands for each failure.
    if (LocatePath(path, false, where) != DosOk) return "";
    // A device is no host file: nothing may be written to or over it.
    if (!where.Device.empty()) return "";
    return where.Host;
}

std::string DosPathOfHost(const std::string& hostPath) {
    if (hostPath.empty()) return "";
    std::string host = AbsoluteHostPath(hostPath, HostWorkingDirectory());
    std::vector<std::string> parts;
    int drive = DosPlaceOfHost(host, parts);
    // The path is tried as written first, so a link inside a drive keeps its own name. Links are
    // resolved only when no drive holds that form.
    if (drive < 0) {
        std::string real = RealPathOf(host);
        if (!real.empty()) drive = DosPlaceOfHost(real, parts);
    }
    return drive < 0 ? "" : DosPathText(drive, parts);
}
