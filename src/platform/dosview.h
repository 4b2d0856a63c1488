// Shared by the files of the DOS view and the child-program runner: the
// drive table, the handle table, and what each file of the view offers the
// others. Nothing outside src/platform includes this.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int DriveCount = 26;  // A to Z, LASTDRIVE=Z
constexpr int HandleCount = 20;  // FILES=20, as DOS gives a program
constexpr int FirstFileHandle = 5;  // 0-4 are the standard handles

struct DosDrive {
    bool Mapped = false;
    bool Cdrom = false;
    std::string Root;  // the host folder as mapped (absolute)
    std::string RealRoot;  // the same with every link resolved
    std::vector<std::string> Current;  // host names from the root down
};

struct DosHandleSlot {
    int Fd = -1;  // host descriptor, always close-on-exec and above 2
    int Mode = 0;  // the DosOpenMode it was opened with
};

struct DosViewState {
    std::array<DosDrive, DriveCount> Drives;
    int CurrentDrive = 0;
    std::array<DosHandleSlot, HandleCount> Handles;
    int OriginalStdin = -1;  // what "CON" opens: the process's descriptors
    int OriginalStdout = -1;  // 0 and 1 as they were at start
    std::string StartHostCwd;
    std::string ProgramHostPath;
    std::vector<std::string> StartFaults;  // what the per-user tree's set-up could not link
    bool Started = false;
};

extern DosViewState DosView;

// Where a DOS path leads. For a path whose last name does not exist (and
// was allowed not to), Exists is false and the last of Parts is the name as
// the program wrote it, cut to 8.3.
struct DosLocation {
    int Drive = -1;
    std::vector<std::string> Parts;  // host names from the drive root
    std::string Host;  // host path
    std::string Device;  // "NUL", "CON", ... for a device name
    bool Exists = false;
    bool IsDir = false;
    bool ReadOnly = false;  // the read-only attribute of the entry
    bool ParentReadOnly = false;  // the folder holding it takes no new names
};

// Names and text (dosnames.cpp). The pieces of `text` between separators,
// empty ones included: "a;;b" gives "a", "", "b".
std::vector<std::string_view> SplitAt(std::string_view text, char separator);
// A character DOS refuses in a name (the dot is handled apart).
bool ForbiddenInName(unsigned char c);
// Cuts one written name component as DOS does: 8 characters before the
// first dot, 3 after it, a dot without extension dropped. False when the
// name holds a character DOS refuses.
bool CutName(std::string_view raw, std::string& cut);
// The device a name stands for, in any case and with any extension, as DOS
// reads it ("con.zip" is the console, wherever it is written); empty for none.
std::string DeviceOf(std::string_view name);

// Host entries for DOS names (doslookup.cpp).
std::string RealPathOf(const std::string& host);  // every link resolved; empty when it is not there
bool InsideFolder(const std::string& real, const std::string& root);
// Checks one host entry of a folder of `drive`: a regular file or a folder,
// reached through a link only when that stays inside the drive (a link to a
// file outside it is allowed and marked). False when it does not count.
bool CheckHostEntry(int drive, const std::string& host, struct stat& info, bool& outsideLink);
// The DOS attribute byte of a checked host entry.
std::uint8_t AttributesOf(int drive, const struct stat& info, bool outsideLink);
// The host entry of folder `dir` that the DOS name `name` finds: the exact
// name first, then the others equal without regard to case, in byte order.
bool FindHostEntry(int drive, const std::string& dir, const std::string& name, std::string& found, struct stat& info,
                   bool& outsideLink);

// Paths (dospaths.cpp).
// Resolves a DOS path; returns a DOS error number. With mustExist false the
// last name may be missing (for creating it).
int LocatePath(const std::string& path, bool mustExist, DosLocation& where);
// The letter-and-colon prefix of a path: its drive (0 for A), or the current
// drive when there is none; -1 for a letter that is no drive. `rest` is
// what follows the prefix.
int DriveOfPath(std::string_view path, std::string_view& rest);
// The drive whose host root contains `host`, or -1.
int DriveOfHost(const std::string& host);
// The drive and components of a host path inside a drive, the longest root
// winning; -1 when none holds it.
int DosPlaceOfHost(const std::string& host, std::vector<std::string>& parts);
std::string DosPathText(int drive, const std::vector<std::string>& parts);  // "C:\GAMES"
// "/a/./b//c/../d" -> "/a/b/d", without looking at the disk.
std::string NormalHostPath(std::string_view path);
std::string AbsoluteHostPath(const std::string& path, const std::string& base);
std::string HostWorkingDirectory();
std::string JoinHost(const std::string& root, const std::vector<std::string>& parts);

// The start directory (dosdirs.cpp): the DOS view of the host working
// directory when it lies in a drive, else the root of the lowest drive.
void ChooseStartDirectory();

// Handles (dosfiles.cpp): the standard five, set up at start.
void OpenStandardHandles();
// The host descriptor behind a DOS handle, or -1.
int HostDescriptor(int handle);
