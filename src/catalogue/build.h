// Building the catalogue of the current directory, and the drive queries
// it uses.
#pragma once

#include <cstdint>
#include <string_view>

void BuildCatalogue();
void ScanFiles(std::string_view pattern, bool directoriesOnly);
void AddDriveEntries();
int CurrentDrive();  // 0 for A
bool IsCdromDrive(int drive);
char LastDrive();
bool DriveExists(char letter);
int CountDrives();
std::int32_t FileSizeOf(std::string_view name);
// True when the DOS path lies on a CD-ROM drive (its own drive letter, or
// the current drive); files there are opened for reading only.
bool OnCdromDrive(std::string_view path);
