// The drive table: CARTIX_DRIVES read into it, or the per-user tree made
// and read; the start-up of the DOS view and its reset.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dosview.h"

// Holds the one state object behind the DOS view and brings it from empty to started. DosStartUp
// takes the drives either from the environment's mapping or from the per-user tree; both routes
// end in ParseDriveMapping, which fills DosView.Drives. Only when at least one drive is mapped do
// the handles, the start directory and the Started flag follow, in that order. A failed start puts
// the state back to empty apart from the program's host path.
DosViewState DosView;

namespace {

// Reads the mapping syntax "C=/abs/dir;D=/abs/dir,cdrom" into the table.
bool ParseDriveMapping(const std::string& text, const std::string& source, std::string& message) {
    for (std::string_view piece : SplitAt(text, ';')) {
        std::string item(piece);
        // Blank items are skipped, so a trailing semicolon, as SetUpUserTree leaves on its joined
        // text, does no harm.
        if (item.find_first_not_of(" \t") == std::string::npos) continue;
        // Returns false itself, so each check can set the message and leave in one statement.
        auto fail = [&](const std::string& why) {
            message = source + ": " + why + " in \"" + item + "\"";
            return false;
        };
        if (item.size() < 2 || item[1] != '=') return fail("expected a drive letter and '='");
        char letter = DosUpper(item[0]);
        if (letter < 'A' || letter > 'Z') return fail("bad drive letter");
        std::string folder = item.substr(2);
        bool cdrom = false;
        // The first comma ends the folder: "D=/srv/cd,cdrom" gives the folder "/srv/cd" and the
        // flags "cdrom". A folder with a comma or semicolon in its name cannot be written in this
        // syntax.
        std::size_t comma = folder.find(',');
        if (comma != std::string::npos) {
            std::string flags = folder.substr(comma + 1);
            folder.erase(comma);
            for (std::string_view flag : SplitAt(flags, ',')) {
                if (flag != "cdrom") return fail("unknown flag \"" + std::string(flag) + "\"");
                cdrom = true;
            }
        }
        if (folder.empty() || folder[0] != '/') return fail("the folder must be an absolute path");
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("no such folder");
        // The letter is the index, so D is slot 3. The slot is filled only after its item passed
        // every check, but earlier items stay mapped when a later one fails; DosStartUp then drops
        // the whole table.
        DosDrive& drive = DosView.Drives[letter - 'A'];
        // The table outlives one call, so a line in the drives file cannot map C: again after
        // SetUpUserTree has mapped it.
        if (drive.Mapped) return fail(std::string("drive ") + letter + ": mapped twice");
        drive.Mapped = true;
        drive.Cdrom = cdrom;
        drive.Root = NormalHostPath(folder);
        drive.RealRoot = RealPathOf(folder);
    }
    return true;
}

// Appends to `text` without clearing it. The last read gives 0 at the end of the file and -1 on an
// error, so a false result can leave part of the file in `text`.
bool ReadHostText(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return n == 0;
}

// Makes one level only, so parents must be made first. A name that exists already counts as
// success, which lets every start repeat the call.
bool MakeHostFolder(const std::string& path, std::string& message) {
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    message = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

// The folder of the running executable, for finding the shipped tools.
std::string ProgramHostFolder() {
    std::string exe =
        DosView.ProgramHostPath.empty() ? RealPathOf("/proc/self/exe") : RealPathOf(DosView.ProgramHostPath);
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Where an install keeps the shipped tools, beside its bin folder.
std::string ShippedFolder() { return NormalHostPath(ProgramHostFolder() + "/../libexec/cartix"); }

// The per-user tree's folder: $CARTIX_HOME, else ~/.cartix.
bool UserTreeHome(std::string& home, std::string& message) {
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
    return true;
}

struct LinkPlace {
    const char* Relative;  // in the tree's C folder
    const char* DosPath;
    // In order of preference; nullptr fills the second place where there is no alternative.
    std::array<const char*, 2> Tools;  // the first found is linked
};
// The shipped tools where the default configuration expects them. The
// emulator adapter plays in mGBA's window or in the terminal; the test
// double stands in only where no adapter was installed.
constexpr LinkPlace LinkPlaces[] = {
    {"UTIL/VGB-DOS.EXE", "C:\\UTIL\\VGB-DOS.EXE", {"emulator-mgba", "emulator-double"}},
    {"UTIL/PKUNZIP.EXE", "C:\\UTIL\\PKUNZIP.EXE", {"pkunzip", nullptr}},
    {"UTIL/PKZIP.EXE", "C:\\UTIL\\PKZIP.EXE", {"pkzip", nullptr}},
    {"COMMAND.COM", "C:\\COMMAND.COM", {"command", nullptr}},
};

// Links each shipped tool whose name in the per-user C: is still free (a
// name already taken is left alone); what cannot be linked is kept for the
// start to say.
void LinkShippedTools() {
    for (const ShippedLink& link : DosShippedLinks()) {
        // Faults gathered below do not stop the start; they wait in StartFaults for
        // DosStartUpFaults.
        if (link.Taken) continue;
        if (link.Program.empty())
            DosView.StartFaults.push_back(link.DosPath + " is not linked: the shipped " + link.Tool +
                                          " is missing (looked for as " + link.Expected + "); install Cartix again");
        else if (symlink(link.Program.c_str(), link.Host.c_str()) != 0)
            DosView.StartFaults.push_back(link.DosPath + " is not linked to the shipped " + link.Program + ": " +
                                          std::strerror(errno));
    }
}

// The per-user tree: C: is $CARTIX_HOME/C (default ~/.cartix/C), created on
// first start with the shipped tools where the default configuration
// expects them; further drives come from $CARTIX_HOME/drives.
bool SetUpUserTree(std::string& message, bool createNothing, bool& treeMissing) {
    std::string home;
    if (!UserTreeHome(home, message)) return false;
    std::string c = home + "/C";
    struct stat info;
    if (createNothing) {
        if (stat(c.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            message = "the per-user tree " + c + " does not exist yet";
            treeMissing = true;
            return false;
        }
    } else {
        // The order matters: each folder lies in the one before, and the links made next need UTIL
        // to exist.
        if (!MakeHostFolder(home, message) || !MakeHostFolder(c, message) || !MakeHostFolder(c + "/UTIL", message))
            return false;
        LinkShippedTools();
    }
    if (!ParseDriveMapping("C=" + c, "CARTIX_HOME", message)) return false;

    std::string file = home + "/drives", text, joined;
    // The drives file is optional; without it the start goes on with C: alone.
    if (!ReadHostText(file, text)) return true;
    // Turns lines into the semicolon syntax: a "# games" line followed by "  D=/srv/games" becomes
    // "D=/srv/games;".
    for (std::string_view line : SplitAt(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        joined += std::string(line.substr(first)) + ";";
    }
    return ParseDriveMapping(joined, file, message);
}

}  // namespace

std::string DosShippedProgram(const std::string& tool) {
    // The program's own folder is tried first, so a build folder's tools win over installed ones.
    for (const std::string& candidate : {ProgramHostFolder() + "/" + tool, ShippedFolder() + "/" + tool}) {
        std::string target = RealPathOf(candidate);
        if (!target.empty() && access(target.c_str(), X_OK) == 0) return target;
    }
    return "";
}

std::vector<ShippedLink> DosShippedLinks() {
    std::vector<ShippedLink> links;
    std::string home, message;
    if (!UserTreeHome(home, message)) return links;
    for (const LinkPlace& place : LinkPlaces) {
        ShippedLink link;
        link.DosPath = place.DosPath;
        link.Host = home + "/C/" + place.Relative;
        struct stat info;
        // lstat looks at the link itself, so a link whose target has gone still counts as taken
        // and is not replaced.
        link.Taken = lstat(link.Host.c_str(), &info) == 0;
        // The first choice stands here until a tool is found, so the message about a missing tool
        // names the preferred one.
        link.Tool = place.Tools[0];
        link.Expected = ShippedFolder() + "/" + link.Tool;
        for (const char* tool : place.Tools) {
            if (!tool || !link.Program.empty()) continue;
            link.Program = DosShippedProgram(tool);
            if (!link.Program.empty()) link.Tool = tool;
        }
        links.push_back(link);
    }
    return links;
}

const std::vector<std::string>& DosStartUpFaults() { return DosView.StartFaults; }

bool DosStartUp(std::string& message, bool createNothing, bool* treeMissing) {
    if (DosView.Started) DosReset();
    DosView.StartFaults.clear();
    // Must be taken before DosSyncHostDirectory moves the host directory; ChooseStartDirectory
    // derives the start drive and folder from it.
    DosView.StartHostCwd = HostWorkingDirectory();
    const char* mapping = std::getenv("CARTIX_DRIVES");
    bool missing = false;
    // An empty CARTIX_DRIVES counts as unset. When it has a value, the per-user tree is neither
    // read nor created.
    bool ok = mapping && *mapping ? ParseDriveMapping(mapping, "CARTIX_DRIVES", message)
                                  : SetUpUserTree(message, createNothing, missing);
    if (treeMissing) *treeMissing = missing;
    // A mapping such as ";" parses without error yet maps nothing. ChooseStartDirectory may walk
    // the table until it meets a mapped drive, so one must exist before it runs.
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
    // Must be set before the next call, because DosSyncHostDirectory does nothing until the view
    // is started.
    DosView.Started = true;
    DosSyncHostDirectory();
    return true;
}

std::string DosDriveMapping() {
    std::string mapping;
    // Goes by drive letter, not by the order of the original mapping, and gives text such as
    // "C=/srv/c;D=/srv/cd,cdrom" that ParseDriveMapping reads back.
    for (int drive = 0; drive < DriveCount; ++drive) {
        const DosDrive& d = DosView.Drives[drive];
        if (!d.Mapped) continue;
        if (!mapping.empty()) mapping += ";";
        mapping += std::string(1, static_cast<char>('A' + drive)) + "=" + d.Root + (d.Cdrom ? ",cdrom" : "");
    }
    return mapping;
}

void DosReset() {
    // The descriptors are closed before the state is replaced, since their numbers are lost with
    // it; a negative number marks a slot with nothing to close.
    for (DosHandleSlot& slot : DosView.Handles)
        if (slot.Fd >= 0) close(slot.Fd);
    for (int fd : {DosView.OriginalStdin, DosView.OriginalStdout})
        if (fd >= 0) close(fd);
    DosView = DosViewState{};
}
