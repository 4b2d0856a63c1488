// The small file helpers many parts share, and the drive queries the
// catalogue build and the configuration search both make.
#pragma once

#include <cstdint>
#include <string_view>

#include "textui/text.h"

// True when the file opens for reading and writing (for reading only on a
// CD-ROM drive); a directory, a read-only file and an empty name are absent.
bool FileExists(std::string_view name);
void DeleteIfExists(std::string_view name);
// `name` in the DOS folder `folder`, with one backslash between.
Text FileInFolder(std::string_view folder, std::string_view name);
// The name up to and including its first dot; empty without a dot.
Text StemWithDot(std::string_view name);
std::int32_t FileSizeOf(std::string_view name);

int CurrentDrive();  // 0 for A
bool IsCdromDrive(int drive);
// True when the DOS path lies on a CD-ROM drive (its own drive letter, or
// the current drive); files there are opened for reading only.
bool OnCdromDrive(std::string_view path);
char LastDrive();
bool DriveExists(char letter);
int CountDrives();
