// How PKZIP and PKUNZIP find the files they are given: through the DOS view
// when they run as children of Cartix (CARTIX_DRIVES set and the working
// directory on a mapped drive), else as plain host paths, as any tool would.
#pragma once

#include <string>
#include <vector>

// Sets up the view. False, with a message, when CARTIX_DRIVES is malformed.
bool StartNameView(std::string& message);
bool UsingDosView();

// The host path a name leads to: in the DOS view an existing file found
// without regard to case, else the name cut and placed as DOS would create
// it; outside the view the name itself. Empty when the name cannot be a
// file there (an unmapped drive, a character DOS forbids).
std::string HostPathOf(const std::string& name);

// The last component of a name in the form it was given (DOS or host).
std::string LastComponent(const std::string& name);
bool HasWildcards(const std::string& name);

struct FoundFile {
    std::string HostPath;
    std::string Name;  // as the host has it: the member name to store
    bool IsDirectory = false;
    std::string DosName;  // the name in the DOS view; empty outside it
};
// The files a FILE argument names: every plain file matching a wildcard
// pattern, in listing order, or the one file (or folder) a plain name
// finds. Empty when nothing is there.
std::vector<FoundFile> FindFiles(const std::string& pattern);

// True when the name lies on a drive nothing may be written to (a CD-ROM
// drive of the DOS view).
bool OnReadOnlyDrive(const std::string& name);

// The DOS view's own rules, which hold even for root, as DOS knows no
// owner: a folder without the owner's write bit or on a CD-ROM drive takes
// no new names and loses none; a file without it, on a CD-ROM or linked in
// from outside the drive, is read-only. Outside the view these are all
// true / false, and the host's permissions alone decide.
// Whether the folder holding the file `name` may gain and lose names.
bool FolderTakesChanges(const std::string& name);
// Whether the existing file `name` is read-only.
bool IsReadOnlyFile(const std::string& name);
// Erases a file found by FindFiles: through the DOS view when it was found
// there. False with a reason.
bool EraseFile(const FoundFile& file, std::string& reason);
