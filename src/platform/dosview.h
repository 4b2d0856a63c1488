// Shared by the files of the DOS view and the child-program runner: the
// drive table, the handle table and the resolution of DOS paths to host
// paths. Nothing outside src/platform includes this.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int DriveCount = 26;       // A to Z, LASTDRIVE=Z
constexpr int HandleCount = 20;      // FILES=20, as DOS gives a program
constexpr int FirstFileHandle = 5;   // 0-4 are the standard handles

struct DosDrive {
    bool Mapped = false;
    bool Cdrom = false;
    std::string Root;      // the host folder as mapped (absolute)
    std::string RealRoot;  // the same with every link resolved
    std::vector<std::string> Current;  // host names from the root down
};

struct DosHandleSlot {
    int Fd = -1;  // host descriptor, always close-on-exec and above 2
    int Mode = 0; // the DosOpenMode it was opened with
};

struct DosViewState {
    std::array<DosDrive, DriveCount> Drives;
    int CurrentDrive = 0;
    std::array<DosHandleSlot, HandleCount> Handles;
    int OriginalStdin = -1;   // what "CON" opens: the process's descriptors
    int OriginalStdout = -1;  // 0 and 1 as they were at start
    std::string StartHostCwd;
    std::string ProgramHostPath;
    bool Started = false;
};

extern DosViewState DosView;

// Where a DOS path leads. For a path whose last name does not exist (and
// was allowed not to), Exists is false and the last of Parts is the name as
// the program wrote it, cut to 8.3.
struct DosLocation {
    int Drive = -1;
    std::vector<std::string> Parts;  // host names from the drive root
    std::string Host;                // host path
    std::string Device;              // "NUL", "CON", ... for a device name
    bool Exists = false;
    bool IsDir = false;
    bool ReadOnly = false;        // the read-only attribute of the entry
    bool ParentReadOnly = false;  // the folder holding it takes no new names
};

// Resolves a DOS path; returns a DOS error number. With mustExist false the
// last name may be missing (for creating it).
int LocatePath(const std::string& path, bool mustExist, DosLocation& where);
// The host descriptor behind a DOS handle, or -1.
int HostDescriptor(int handle);
// Checks one host entry of a folder of `drive`: a regular file or a folder,
// reached through a link only when that stays inside the drive (a link to a
// file outside it is allowed and marked). False when it does not count.
bool CheckHostEntry(int drive, const std::string& host, struct stat& info, bool& outsideLink);
// The DOS attribute byte of a checked host entry.
std::uint8_t AttributesOf(int drive, const struct stat& info, bool outsideLink);
// The drive whose host root contains `host`, or -1.
int DriveOfHost(const std::string& host);
