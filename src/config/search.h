// Finding cartix.cfg: the current directory and the DOS PATH first, then the
// directory tree of every drive from C: up, else the program's own folder.
#pragma once

#include <string_view>

#include "textui/text.h"

// Sets ConfigDir (ending in a backslash) and ConfigFound; may leave another
// drive and directory current.
void FindConfig();
// The directory (ending in a backslash, at most 79 characters) below
// `directory` that holds `file`, searched depth first, or the empty text.
// Enters every directory it searches.
Text FindInTree(std::string_view directory, std::string_view file);
// The full DOS name of a file name: drive, colon and the path from the root,
// with "." and ".." resolved against the drive's current directory.
Text ExpandFileName(std::string_view name);
