// The DOS view of the host: drive letters mapped to host folders, one
// current directory per drive, 8.3 names found in any case, attributes,
// handles and DOS error numbers. Every part of Cartix reaches files only
// through these calls. Calls return a DOS error number (DosOk on success).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

enum DosAttribute : std::uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrVolumeLabel = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrAnyFile = 0x3F,
};

enum DosOpenMode : int { OpenRead = 0, OpenWrite = 1, OpenReadWrite = 2 };
enum DosSeekFrom : int { SeekStart = 0, SeekCurrent = 1, SeekEnd = 2 };

// Sets up the drives from CARTIX_DRIVES (or the per-user tree under
// CARTIX_HOME) and the start directory from the host working directory.
// Returns false with a message for a malformed mapping. With createNothing
// a missing per-user tree is reported instead of created (for the set-up
// check, which changes nothing; `treeMissing`, when given, then says
// whether that is why the start failed).
bool DosStartUp(std::string& message, bool createNothing = false, bool* treeMissing = nullptr);
// What the last DosStartUp could not set up in the per-user tree, one line
// each: a shipped tool that is missing, a link that was refused.
const std::vector<std::string>& DosStartUpFaults();
// A link of the per-user tree's C: to a shipped tool, made by every start
// that finds its name free: PKZIP.EXE, PKUNZIP.EXE and VGB-DOS.EXE in
// C:\UTIL, and C:\COMMAND.COM.
struct ShippedLink {
    std::string DosPath;  // C:\UTIL\PKUNZIP.EXE
    std::string Host;  // where the link lies (or will lie)
    bool Taken = false;  // the name is in use already, so no start links it
    std::string Tool;  // pkunzip: the tool it leads to
    std::string Program;  // the shipped tool found; empty when it is missing
    std::string Expected;  // where the install keeps it (libexec/cartix)
};
// A shipped tool's host path: beside cartix (a build folder) or in the
// install's libexec/cartix; empty when neither holds a program of that name.
std::string DosShippedProgram(const std::string& tool);
// The links as the tree holds them now, even where it does not exist yet;
// empty when there is no per-user tree to speak of (no HOME).
std::vector<ShippedLink> DosShippedLinks();
// The mapping in CARTIX_DRIVES syntax, handed on to child programs.
std::string DosDriveMapping();

// Drives: 0 is A.
int DosGetDrive();  // 19h
int DosSelectDrive(int drive);  // 0Eh: returns the number of logical drives
bool DosDriveMapped(int drive);
bool DosIsCdromDrive(int drive);  // the answer MSCDEX 150Bh gives
// Current directory of a drive (0 the current drive, 1 A, ...), as DOS 47h
// gives it: no drive and no leading backslash ("GAMEBOY\GAMES", "" at a root).
int DosGetCurrentDir(int drive, std::string& path);
// 3Bh: changes the current directory of the path's drive; does not change
// the current drive.
int DosChangeDir(const std::string& path);
// The Pascal-level pair: GetDir gives "C:\GAMEBOY\GAMES" ("C:\" at a root) for
// drive 0 (current) or 1 (A) upward; ChDir also selects the drive of a path
// that begins with a letter and a colon.
std::string GetDir(int drive);
int ChDir(const std::string& path);

// Files.
int DosCreate(const std::string& path, int& handle);  // 3Ch, truncates
// 5Bh: creates a file that is not there yet; fails with 80 when the name
// is in use, so an existing file is never touched.
int DosCreateNew(const std::string& path, int& handle);
int DosOpen(const std::string& path, int mode, int& handle);  // 3Dh
int DosClose(int handle);
int DosRead(int handle, void* buffer, std::size_t count, std::size_t& done);
// Writes all `count` bytes or fails (a device that takes no more: 39).
int DosWrite(int handle, const void* buffer, std::size_t count, std::size_t& done);
// One text line: the text, then CR LF.
int DosWriteLine(int handle, std::string_view text);
int DosSeek(int handle, std::int64_t offset, int from, std::int64_t& position);
int DosTruncate(int handle);  // cuts the file at its current position
int DosCommit(int handle);  // 68h: flush to disk
int DosForceDup(int handle, int target);  // 46h: target becomes a copy of handle
int DosErase(const std::string& path);
int DosRename(const std::string& from, const std::string& to);  // fails when `to` exists
// Replaces `to` by `from` in one step (a crash leaves one or the other);
// fails with 5 when `to` is read-only.
int DosReplace(const std::string& from, const std::string& to);
int DosGetAttributes(const std::string& path, std::uint8_t& attributes);
int DosMakeDir(const std::string& path);

// Directory search.
struct DosSearch {
    std::string Name;  // 8.3, in the case the host has
    std::uint8_t Attributes = 0;
    std::uint32_t Size = 0;
    // Private to the layer: the remaining matches, in listing order.
    std::vector<std::string> Pending;
    std::string HostDir;
    std::uint8_t Mask = 0;
    std::size_t Next = 0;
};
int DosFindFirst(const std::string& pattern, std::uint8_t mask, DosSearch& search);
int DosFindNext(DosSearch& search);

// Names: true when `name` is a valid 8.3 DOS name as it stands, and true
// when it (with any extension) names a DOS device such as NUL or CON.
bool ValidDosName(const std::string& name);
bool DosDeviceName(const std::string& name);
// Upper case as DOS makes it: the letters a to z only.
char DosUpper(char c);
std::string DosUpper(std::string_view s);
// Whether two names are the same name to DOS: equal once upper-cased. Every
// lookup of a file or of an archive's member compares names so.
bool DosSameName(std::string_view a, std::string_view b);
// The drive a DOS path lies on (0 for A): that of its letter-and-colon
// prefix, or the current drive; -1 for a prefix that is no drive letter.
int DosDriveOfPath(std::string_view path);

// Where a DOS path lands on the host (for child programs and tools); empty
// when it lies on no mapped drive, cannot be resolved or names a device.
std::string DosHostPath(const std::string& path);
// The DOS path of a host path inside a mapped drive; empty otherwise.
std::string DosPathOfHost(const std::string& hostPath);
// Makes the host working directory follow the current DOS directory.
void DosSyncHostDirectory();

// Environment: PATH is DOS_PATH, COMSPEC is DOS_COMSPEC (default
// C:\COMMAND.COM); every other variable reads through.
std::string DosGetEnv(const std::string& name);
// The names a program is tried under along PATH, in order: each non-empty
// entry followed by `name`, with a backslash between them unless the entry
// ends in a backslash or a colon.
std::vector<std::string> DosPathCandidates(const std::string& name);
// The program's own full path in the DOS view (C:\CARTIX.EXE when the
// executable lies outside every drive).
std::string DosProgramPath();
void DosSetProgramHostPath(const std::string& hostPath);

// Time of day.
void DosGetTime(int& hour, int& minute, int& second, int& hundredths);

// For tests: forget every drive, handle and current directory.
void DosReset();
