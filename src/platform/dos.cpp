// The DOS view of the host: the drive table and how it is set up, DOS path
// resolution (8.3 names found in any case, never above a drive's root), the
// current drive and directories, the environment and the clock.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dosview.h"

DosViewState DosView;

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = UpperAscii(c);
    return u;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// A character DOS refuses in a name (the dot is handled apart).
bool ForbiddenInName(unsigned char c) {
    return c < 0x20 || c == ' ' || c == 0x7F || std::strchr("\"*+,/:;<=>?[]|\\", c) != nullptr;
}

// Cuts one written name component as DOS does: 8 characters before the
// first dot, 3 after it, a dot without extension dropped. False when the
// name holds a character DOS refuses (wildcards allowed when asked).
bool CutName(const std::string& raw, bool wildcards, std::string& cut) {
    std::size_t dot = raw.find('.');
    std::string base = raw.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : raw.substr(dot + 1);
    if (base.empty()) return false;
    for (const std::string* part : {&base, &ext})
        for (unsigned char c : *part) {
            if (wildcards && (c == '*' || c == '?')) continue;
            if (c == '.' || ForbiddenInName(c)) return false;
        }
    cut = base.substr(0, 8);
    if (!ext.empty()) cut += "." + ext.substr(0, 3);
    return true;
}

// The device a name stands for, in any case and with any extension, as DOS
// reads it: "con.zip" is the console, wherever it is written.
std::string DeviceOf(const std::string& name) {
    std::string base = UpperAscii(name.substr(0, name.find('.')));
    for (const char* device : {"NUL", "CON", "PRN", "AUX", "CLOCK$"})
        if (base == device) return base;
    bool numbered = base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
    if (numbered && base[3] >= '1' && base[3] <= '9') return base;
    return "";
}

std::string RealPathOf(const std::string& host) {
    char buffer[PATH_MAX];
    return realpath(host.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool InsideFolder(const std::string& real, const std::string& root) {
    if (root == "/") return !real.empty();
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
    std::string host = root;
    for (const std::string& p : parts) host += (host.empty() || host.back() != '/' ? "/" : "") + p;
    return host;
}

// The host entry of folder `dir` that the DOS name `name` finds: the exact
// name first, then the others equal without regard to case, in byte order.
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
            if (n != name && SameIgnoringCase(n, name)) candidates.push_back(n);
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

// "/a/./b//c/../d" -> "/a/b/d", without looking at the disk.
std::string NormalHostPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string p = path.substr(i, j - i);
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string HostWorkingDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string AbsoluteHostPath(const std::string& path, const std::string& base) {
    return NormalHostPath(!path.empty() && path[0] == '/' ? path : base + "/" + path);
}

// The DOS components of `host` below the root of `drive` (either form of
// the root); false when it lies elsewhere or a name is no DOS name.
bool DosPartsBelow(int drive, const std::string& host, std::vector<std::string>& parts, std::size_t& rootLength) {
    const DosDrive& d = DosView.Drives[drive];
    for (const std::string* root : {&d.Root, &d.RealRoot}) {
        if (root->empty() || !InsideFolder(host, *root)) continue;
        std::string rest = host.substr(*root == "/" ? 0 : root->size());
        parts.clear();
        bool valid = true;
        std::size_t i = 0;
        while (valid && i < rest.size()) {
            std::size_t j = rest.find('/', i + 1);
            if (j == std::string::npos) j = rest.size();
            std::string p = rest.substr(i + 1, j - i - 1);
            if (!p.empty()) {
                valid = ValidDosName(p);
                parts.push_back(p);
            }
            i = j;
        }
        if (!valid) continue;
        rootLength = root->size();
        return true;
    }
    return false;
}

// The drive and components of a host path inside a drive, the longest root
// winning; -1 when none holds it.
int DosPlaceOfHost(const std::string& host, std::vector<std::string>& parts) {
    int best = -1;
    std::size_t bestLength = 0;
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (!DosView.Drives[drive].Mapped) continue;
        std::vector<std::string> p;
        std::size_t length = 0;
        if (DosPartsBelow(drive, host, p, length) && (best < 0 || length > bestLength)) {
            best = drive;
            bestLength = length;
            parts = p;
        }
    }
    return best;
}

std::string DosPathText(int drive, const std::vector<std::string>& parts) {
    std::string path = std::string(1, static_cast<char>('A' + drive)) + ":";
    if (parts.empty()) return path + "\\";
    for (const std::string& p : parts) path += "\\" + p;
    return path;
}

// Reads the mapping syntax "C=/abs/dir;D=/abs/dir,cdrom" into the table.
bool ParseDriveMapping(const std::string& text, const std::string& source, std::string& message) {
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find(';', i);
        if (j == std::string::npos) j = text.size();
        std::string item = text.substr(i, j - i);
        i = j + 1;
        if (item.find_first_not_of(" \t") == std::string::npos) continue;
        auto fail = [&](const std::string& why) {
            message = source + ": " + why + " in \"" + item + "\"";
            return false;
        };
        if (item.size() < 2 || item[1] != '=') return fail("expected a drive letter and '='");
        char letter = UpperAscii(item[0]);
        if (letter < 'A' || letter > 'Z') return fail("bad drive letter");
        std::string folder = item.substr(2);
        bool cdrom = false;
        std::size_t comma = folder.find(',');
        if (comma != std::string::npos) {
            std::string flags = folder.substr(comma + 1);
            folder.erase(comma);
            std::size_t k = 0;
            while (k <= flags.size()) {
                std::size_t l = flags.find(',', k);
                if (l == std::string::npos) l = flags.size();
                std::string flag = flags.substr(k, l - k);
                if (flag != "cdrom") return fail("unknown flag \"" + flag + "\"");
                cdrom = true;
                k = l + 1;
            }
        }
        if (folder.empty() || folder[0] != '/') return fail("the folder must be an absolute path");
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("no such folder");
        DosDrive& drive = DosView.Drives[letter - 'A'];
        if (drive.Mapped) return fail(std::string("drive ") + letter + ": mapped twice");
        drive.Mapped = true;
        drive.Cdrom = cdrom;
        drive.Root = NormalHostPath(folder);
        drive.RealRoot = RealPathOf(folder);
    }
    return true;
}

bool ReadHostText(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return n == 0;
}

bool MakeHostFolder(const std::string& path, std::string& message) {
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    message = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

// The folder of the running executable, for finding the shipped tools.
std::string ProgramHostFolder() {
    std::string exe = DosView.ProgramHostPath.empty() ? RealPathOf("/proc/self/exe") : RealPathOf(DosView.ProgramHostPath);
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Links a shipped tool into the per-user C: when the name is still free.
void LinkShippedTool(const std::string& linkPath, const std::string& tool) {
    struct stat info;
    if (lstat(linkPath.c_str(), &info) == 0) return;
    std::string folder = ProgramHostFolder();
    for (const std::string& candidate : {folder + "/" + tool, folder + "/../libexec/cartix/" + tool}) {
        std::string target = RealPathOf(candidate);
        if (!target.empty() && access(target.c_str(), X_OK) == 0) {
            // A failed link only means the user sets the tool's path later.
            [[maybe_unused]] int linked = symlink(target.c_str(), linkPath.c_str());
            return;
        }
    }
}

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The per-user tree: C: is $CARTIX_HOME/C (default ~/.cartix/C), created on
// first start with the shipped tools where the default configuration
// expects them; further drives come from $CARTIX_HOME/drives.
bool SetUpUserTree(std::string& message, bool createNothing) {
    std::string home;
    if (const char* h = std::getenv("CARTIX_HOME"); h && *h) {
        home = h;
    } else if (const char* u = std::getenv("HOME"); u && *u) {
        home = std::string(u) + "/.cartix";
    } else {
        message = "neither CARTIX_DRIVES nor CARTIX_HOME nor HOME is set";
        return false;
    }
    if (home[0] != '/') {
        message = "CARTIX_HOME must be an absolute path: " + home;
        return false;
    }
    std::string c = home + "/C";
    struct stat info;
    if (createNothing) {
        if (stat(c.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            message = "the per-user tree " + c + " does not exist yet";
            return false;
        }
    } else {
        if (!MakeHostFolder(home, message) || !MakeHostFolder(c, message) || !MakeHostFolder(c + "/UTIL", message)) return false;
        LinkShippedTool(c + "/UTIL/PKZIP.EXE", "pkzip");
        LinkShippedTool(c + "/UTIL/PKUNZIP.EXE", "pkunzip");
        // The emulator plays carts in mGBA when it is there; the test double
        // stands in otherwise (a name already taken is left alone).
        if (!MgbaProgramPath().empty()) LinkShippedTool(c + "/UTIL/VGB-DOS.EXE", "emulator-mgba");
        LinkShippedTool(c + "/UTIL/VGB-DOS.EXE", "emulator-double");
        LinkShippedTool(c + "/COMMAND.COM", "command");
    }
    if (!ParseDriveMapping("C=" + c, "CARTIX_HOME", message)) return false;

    std::string file = home + "/drives", text, joined;
    if (!ReadHostText(file, text)) return true;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        i = j + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        joined += line.substr(first) + ";";
    }
    return ParseDriveMapping(joined, file, message);
}

// A copy of a host descriptor above the standard three, closed in children.
int PrivateCopy(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

void OpenStandardHandles() {
    for (int h = 0; h < 3; ++h) DosView.Handles[h] = {PrivateCopy(h), h == 0 ? OpenRead : OpenWrite};
    for (int h = 3; h < FirstFileHandle; ++h) DosView.Handles[h] = {open("/dev/null", O_RDWR | O_CLOEXEC), OpenReadWrite};
    DosView.OriginalStdin = PrivateCopy(0);
    DosView.OriginalStdout = PrivateCopy(1);
}

// The start directory: the DOS view of the host working directory when it
// lies in a drive, else the root of the lowest drive.
void ChooseStartDirectory() {
    std::vector<std::string> parts;
    int drive = DosView.StartHostCwd.empty() ? -1 : DosPlaceOfHost(DosView.StartHostCwd, parts);
    if (drive < 0) {
        parts.clear();
        drive = 0;
        while (!DosView.Drives[drive].Mapped) ++drive;
    }
    DosView.CurrentDrive = drive;
    DosView.Drives[drive].Current = parts;
}

// The letter-and-colon prefix of a path: its drive (0 for A) or the
// current drive; -1 for a letter that is no drive.
int DriveOfPath(const std::string& path, std::string& rest) {
    if (path.size() >= 2 && path[1] == ':') {
        rest = path.substr(2);
        char letter = UpperAscii(path[0]);
        if (letter < 'A' || letter > 'Z') return -1;
        return letter - 'A';
    }
    rest = path;
    return DosView.CurrentDrive;
}

std::string CurrentHostFolder(int drive) {
    const DosDrive& d = DosView.Drives[drive];
    return JoinHost(d.Root, d.Current);
}

}  // namespace

bool ValidDosName(const std::string& name) {
    // A host entry named like a device could never be reached on DOS: the
    // device answers instead. Such entries are invisible.
    std::string cut;
    return CutName(name, false, cut) && cut == name && DeviceOf(name).empty();
}

bool DosDeviceName(const std::string& name) { return !DeviceOf(name).empty(); }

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
    if (S_ISDIR(info.st_mode)) return static_cast<std::uint8_t>(AttrDirectory | (!cdrom && !writable ? AttrReadOnly : 0));
    return static_cast<std::uint8_t>(AttrArchive | (cdrom || !writable || outsideLink ? AttrReadOnly : 0));
}

int LocatePath(const std::string& path, bool mustExist, DosLocation& where) {
    where = DosLocation{};
    std::string rest;
    if (path.empty()) return mustExist ? ErrFileNotFound : ErrPathNotFound;
    int drive = DriveOfPath(path, rest);
    if (drive < 0 || !DosView.Drives[drive].Mapped) return ErrInvalidDrive;
    const DosDrive& d = DosView.Drives[drive];
    where.Drive = drive;

    std::vector<std::string> names;
    std::size_t i = 0;
    bool absolute = !rest.empty() && rest[0] == '\\';
    if (absolute) i = 1;
    while (i < rest.size()) {
        std::size_t j = rest.find('\\', i);
        if (j == std::string::npos) j = rest.size();
        names.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    if (!names.empty()) {
        where.Device = DeviceOf(names.back());
        if (!where.Device.empty()) return DosOk;
    }
    std::vector<std::string> parts = absolute ? std::vector<std::string>() : d.Current;
    for (std::size_t k = 0; k < names.size(); ++k) {
        bool last = k + 1 == names.size();
        const std::string& raw = names[k];
        if (raw == ".") continue;
        if (raw == "..") {
            if (parts.empty()) return ErrPathNotFound;
            parts.pop_back();
            continue;
        }
        if (!DeviceOf(raw).empty()) return ErrPathNotFound;
        std::string cut;
        if (!CutName(raw, false, cut)) return last ? ErrFileNotFound : ErrPathNotFound;
        std::string dir = JoinHost(d.Root, parts), found;
        struct stat info;
        bool outside = false;
        if (!FindHostEntry(drive, dir, cut, found, info, outside)) {
            if (!last) return ErrPathNotFound;
            if (mustExist) return ErrFileNotFound;
            struct stat folder;
            where.ParentReadOnly = stat(dir.c_str(), &folder) != 0 || !(folder.st_mode & S_IWUSR);
            parts.push_back(cut);
            where.Parts = parts;
            where.Host = JoinHost(d.Root, parts);
            return DosOk;
        }
        if (!last && !S_ISDIR(info.st_mode)) return ErrPathNotFound;
        parts.push_back(found);
        if (last) {
            where.Exists = true;
            where.IsDir = S_ISDIR(info.st_mode);
            where.ReadOnly = (AttributesOf(drive, info, outside) & AttrReadOnly) != 0;
            struct stat folder;
            where.ParentReadOnly = stat(dir.c_str(), &folder) != 0 || !(folder.st_mode & S_IWUSR);
        }
    }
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

bool DosStartUp(std::string& message, bool createNothing) {
    if (DosView.Started) DosReset();
    DosView.StartHostCwd = HostWorkingDirectory();
    const char* mapping = std::getenv("CARTIX_DRIVES");
    bool ok = mapping && *mapping ? ParseDriveMapping(mapping, "CARTIX_DRIVES", message) : SetUpUserTree(message, createNothing);
    if (ok && std::none_of(DosView.Drives.begin(), DosView.Drives.end(), [](const DosDrive& d) { return d.Mapped; })) {
        message = "CARTIX_DRIVES maps no drive";
        ok = false;
    }
    if (!ok) {
        std::string program = DosView.ProgramHostPath;
        DosView = DosViewState{};
        DosView.ProgramHostPath = program;
        return false;
    }
    OpenStandardHandles();
    ChooseStartDirectory();
    DosView.Started = true;
    DosSyncHostDirectory();
    return true;
}

std::string DosDriveMapping() {
    std::string mapping;
    for (int drive = 0; drive < DriveCount; ++drive) {
        const DosDrive& d = DosView.Drives[drive];
        if (!d.Mapped) continue;
        if (!mapping.empty()) mapping += ";";
        mapping += std::string(1, static_cast<char>('A' + drive)) + "=" + d.Root + (d.Cdrom ? ",cdrom" : "");
    }
    return mapping;
}

int DosGetDrive() { return DosView.CurrentDrive; }

int DosSelectDrive(int drive) {
    if (DosDriveMapped(drive)) {
        DosView.CurrentDrive = drive;
        DosSyncHostDirectory();
    }
    return DriveCount;
}

bool DosDriveMapped(int drive) { return drive >= 0 && drive < DriveCount && DosView.Drives[drive].Mapped; }

bool DosIsCdromDrive(int drive) { return DosDriveMapped(drive) && DosView.Drives[drive].Cdrom; }

int DosGetCurrentDir(int drive, std::string& path) {
    int d = drive == 0 ? DosView.CurrentDrive : drive - 1;
    path.clear();
    if (!DosDriveMapped(d)) return ErrInvalidDrive;
    for (const std::string& p : DosView.Drives[d].Current) path += (path.empty() ? "" : "\\") + p;
    return DosOk;
}

int DosChangeDir(const std::string& path) {
    DosLocation where;
    int error = LocatePath(path, true, where);
    if (error == ErrFileNotFound) return ErrPathNotFound;
    if (error != DosOk) return error;
    if (!where.Device.empty() || !where.IsDir) return ErrPathNotFound;
    // A folder its owner may not search cannot be entered, whoever runs the program.
    struct stat info;
    if (stat(where.Host.c_str(), &info) != 0 || !(info.st_mode & S_IXUSR) || access(where.Host.c_str(), X_OK) != 0)
        return ErrPathNotFound;
    DosView.Drives[where.Drive].Current = where.Parts;
    if (where.Drive == DosView.CurrentDrive) DosSyncHostDirectory();
    return DosOk;
}

std::string GetDir(int drive) {
    int d = drive == 0 ? DosView.CurrentDrive : drive - 1;
    if (!DosDriveMapped(d)) return std::string(1, static_cast<char>('A' + std::clamp(d, 0, DriveCount - 1))) + ":\\";
    return DosPathText(d, DosView.Drives[d].Current);
}

int ChDir(const std::string& path) {
    std::string rest;
    int drive = DriveOfPath(path, rest);
    if (!DosDriveMapped(drive)) return ErrInvalidDrive;
    int error = rest.empty() ? DosOk : DosChangeDir(path);
    if (error == DosOk) DosSelectDrive(drive);
    return error;
}

std::string DosHostPath(const std::string& path) {
    DosLocation where;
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
    if (drive < 0) {
        std::string real = RealPathOf(host);
        if (!real.empty()) drive = DosPlaceOfHost(real, parts);
    }
    return drive < 0 ? "" : DosPathText(drive, parts);
}

void DosSyncHostDirectory() {
    if (!DosView.Started) return;
    // A folder removed behind our back leaves the host where it was.
    [[maybe_unused]] int changed = chdir(CurrentHostFolder(DosView.CurrentDrive).c_str());
}

std::string DosGetEnv(const std::string& name) {
    std::string upper = UpperAscii(name);
    if (upper == "PATH") {
        const char* v = std::getenv("DOS_PATH");
        return v ? v : "";
    }
    if (upper == "COMSPEC") {
        const char* v = std::getenv("DOS_COMSPEC");
        return v && *v ? v : "C:\\COMMAND.COM";
    }
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

std::vector<std::string> DosPathCandidates(const std::string& name) {
    std::vector<std::string> candidates;
    std::string path = DosGetEnv("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        char last = entry.back();
        candidates.push_back(entry + (last == '\\' || last == ':' ? "" : "\\") + name);
    }
    return candidates;
}

std::string DosProgramPath() {
    std::string host = DosView.ProgramHostPath.empty() ? RealPathOf("/proc/self/exe") : DosView.ProgramHostPath;
    std::string path = DosPathOfHost(host);
    return path.empty() ? "C:\\CARTIX.EXE" : path;
}

std::string MgbaProgramPath() {
    if (const char* chosen = std::getenv("CARTIX_MGBA"); chosen && *chosen)
        return IsExecutableFile(chosen) ? chosen : "";
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    for (std::size_t i = 0; path && i <= list.size();) {
        std::size_t j = std::min(list.find(':', i), list.size());
        std::string candidate = (j > i ? list.substr(i, j - i) : std::string(".")) + "/mgba";
        if (IsExecutableFile(candidate)) return candidate;
        i = j + 1;
    }
    return IsExecutableFile("/usr/games/mgba") ? "/usr/games/mgba" : "";
}

void DosSetProgramHostPath(const std::string& hostPath) {
    // A name with a slash is kept as written (a link in a drive stays that
    // link); a bare name was found along the host PATH.
    if (hostPath.find('/') == std::string::npos) {
        DosView.ProgramHostPath = RealPathOf("/proc/self/exe");
        return;
    }
    std::string base = DosView.Started ? DosView.StartHostCwd : HostWorkingDirectory();
    DosView.ProgramHostPath = AbsoluteHostPath(hostPath, base);
}

void DosGetTime(int& hour, int& minute, int& second, int& hundredths) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    hundredths = static_cast<int>(now.tv_nsec / 10000000);
}

void DosReset() {
    for (DosHandleSlot& slot : DosView.Handles)
        if (slot.Fd >= 0) close(slot.Fd);
    for (int fd : {DosView.OriginalStdin, DosView.OriginalStdout})
        if (fd >= 0) close(fd);
    DosView = DosViewState{};
}
