// Fuzzes the DOS view's reading of outside names: a CARTIX_DRIVES value, and
// DOS paths resolved, searched, opened for reading and changed to on a fixed
// drive tree that holds links out of its drives (to a sibling folder whose
// name begins with the drive's own, to the folder above, to a file outside).
// No path may reach a folder outside its drive, and no name a search lists
// may be one DOS could not store.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"
#include "support.h"

namespace {
std::string Root, FixedMapping;

void StartWith(const std::string& mapping) {
    setenv("CARTIX_DRIVES", mapping.c_str(), 1);
    std::string message;
    Require(DosStartUp(message), "the fixed tree does not start: " + message);
}

bool Inside(const std::string& path, const std::string& root) {
    return path == root ||
        (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// A resolved host path: below its drive's root, with no step that could
// lead elsewhere, and (when the view found it) no folder outside the drive.
// A name the view did not find may still be a host entry it does not count,
// such as a link out of the drive: creating the name then fails, as every
// create is exclusive and a rename replaces no link's target.
void CheckHost(int drive, const std::string& host, const std::string& dosPath, bool found) {
    const DosDrive& d = DosView.Drives[drive];
    Require(Inside(host, d.Root), dosPath + " resolves outside its drive: " + host);
    std::string below = host.substr(d.Root.size());
    Require(below.find("/../") == std::string::npos && below.find("/./") == std::string::npos &&
                below.find("//") == std::string::npos && (below.size() < 3 || below.substr(below.size() - 3) != "/.."),
            dosPath + " resolves to a path with steps: " + host);
    char real[PATH_MAX];
    struct stat info;
    if (found && realpath(host.c_str(), real) && stat(real, &info) == 0 && !Inside(real, d.RealRoot))
        Require(S_ISREG(info.st_mode), dosPath + " reaches a folder outside its drive: " + real);
}

void CheckPath(const std::string& path) {
    for (bool mustExist : {true, false}) {
        DosLocation where;
        if (LocatePath(path, mustExist, where) != DosOk || !where.Device.empty()) continue;
        Require(DosDriveMapped(where.Drive), path + " lands on an unmapped drive");
        for (const std::string& part : where.Parts)
            Require(!part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos,
                    path + " resolves to the name \"" + part + "\"");
        CheckHost(where.Drive, where.Host, path, where.Exists);
    }
    std::string host = DosHostPath(path);
    DosLocation where;
    if (!host.empty())
        CheckHost(DriveOfHost(host) >= 0 ? DriveOfHost(host) : 0, host, path, LocatePath(path, true, where) == DosOk);

    DosSearch search;
    int listed = 0;
    for (int code = DosFindFirst(path, AttrAnyFile, search); code == DosOk && listed < 64;
         code = DosFindNext(search), ++listed)
        Require(search.Name == "." || search.Name == ".." || ValidDosName(search.Name),
                path + " lists the name \"" + search.Name + "\"");

    int handle = -1;
    if (DosOpen(path, OpenRead, handle) == DosOk) DosClose(handle);

    if (DosChangeDir(path) == DosOk) {
        int drive = DosGetDrive();
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) {
            char real[PATH_MAX];
            Require(realpath(cwd, real) && Inside(real, DosView.Drives[drive].RealRoot),
                    "changing to " + path + " left the drive: " + cwd);
        }
    }
    DosPathCandidates(path);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Root = ScratchFolder();
    for (const char* folder : {"/C", "/C/GAMEBOY", "/C/GAMEBOY/GAMES", "/C/lower", "/C2", "/D", "/OUTSIDE", "/HOME"})
        MakeFolder(Root + folder);
    WriteHostFile(Root + "/C/README.TXT", "read me");
    WriteHostFile(Root + "/C/GAMEBOY/GAMES/TETRIS.ZIP", "PK");
    WriteHostFile(Root + "/C/Long file name.txt", "long");
    WriteHostFile(Root + "/C/CON.TXT", "device named");
    WriteHostFile(Root + "/C2/SECRET.TXT", "sibling");
    WriteHostFile(Root + "/OUTSIDE/SECRET.TXT", "outside");
    WriteHostFile(Root + "/D/DATA.TXT", "disc");
    symlink((Root + "/C2").c_str(), (Root + "/C/SIBLING").c_str());
    symlink("../C2", (Root + "/C/GAMEBOY/C2REL").c_str());
    symlink(Root.c_str(), (Root + "/C/UP").c_str());
    symlink((Root + "/OUTSIDE/SECRET.TXT").c_str(), (Root + "/C/TOOL.EXE").c_str());
    symlink("GAMEBOY", (Root + "/C/INSIDE").c_str());
    setenv("CARTIX_HOME", (Root + "/HOME").c_str(), 1);
    if (chdir((Root + "/C").c_str()) != 0) Require(false, "cannot enter the tree");
    FixedMapping = "C=" + Root + "/C;D=" + Root + "/D,cdrom;G=" + Root + "/C/GAMEBOY";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i <= input.size() && lines.size() < 16;) {
        std::size_t j = input.find('\n', i);
        if (j == std::string::npos) j = input.size();
        lines.push_back(input.substr(i, j - i));
        i = j + 1;
    }
    // A first line "=VALUE" is a mapping to read; a mapping taken must come
    // back unchanged from what children are handed.
    if (!lines.empty() && lines[0].size() > 1 && lines[0][0] == '=' && lines[0].find('\0') == std::string::npos) {
        setenv("CARTIX_DRIVES", lines[0].c_str() + 1, 1);
        std::string message;
        if (DosStartUp(message)) {
            std::string handed = DosDriveMapping();
            setenv("CARTIX_DRIVES", handed.c_str(), 1);
            Require(DosStartUp(message) && DosDriveMapping() == handed,
                    "the mapping handed on reads differently: " + handed);
        } else {
            Require(!message.empty(), "a mapping refused without a message");
        }
        lines.erase(lines.begin());
    }
    if (chdir((Root + "/C").c_str()) != 0) Require(false, "cannot enter the tree");
    StartWith(FixedMapping);
    for (const std::string& line : lines)
        if (line.find('\0') == std::string::npos) CheckPath(line);
    return 0;
}
