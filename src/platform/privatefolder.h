// Private folders: a folder of the program's own inside the DOS view, made
// empty at the root of a drive, where a child program reaches it by a DOS
// path and no file of the user's lies, and removed with what it holds once
// the work is done. A host file in it that no DOS name reaches marks it as
// the program's and stays locked while the folder is in use, so a later run
// tells one that a killed run left behind (and removes it) from one that a
// running program still uses.
#pragma once

#include <string>

// Makes a private folder at the root of `drive` (0 is A) and gives its DOS
// path, such as "D:\CARTIX.~0"; empty when none can be made there (a CD-ROM,
// a full or read-only drive, every name taken). A folder still there when
// the program exits is removed then.
std::string DosMakePrivateFolder(int drive);
// Removes a folder DosMakePrivateFolder made, with what it holds.
void DosRemovePrivateFolder(const std::string& dosPath);
// Removes the private folders on `drive` that programs which ended without
// removing them left behind; the ones in use stay.
void DosRemoveStalePrivateFolders(int drive);
