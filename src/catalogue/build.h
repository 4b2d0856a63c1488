// Building the catalogue of the current directory.
#pragma once

#include <string_view>

void BuildCatalogue();
void ScanFiles(std::string_view pattern, bool directoriesOnly);
void AddDriveEntries();
