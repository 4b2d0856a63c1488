// Building the catalogue of the current directory, and the drive queries
// it uses.
#pragma once

#include <cstdint>
#include <string_view>

void BuildCatalogue();
void ScanFiles(std::string_view pattern, bool directoriesOnly);
void AddDriveEntries();
int CurrentDrive();          // 0 for A
bool IsCdromDrive(int drive);
char LastDrive();
bool DriveExists(char letter);
int CountDrives();
std::int32_t FileSizeOf(std::string_view name);
