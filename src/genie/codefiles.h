// The code files codes.dat and gamegeni.dat: reading their scrambled lines,
// the lookup of a cart's section, and the cheat viewer of the browser's "C"
// command.
#pragma once

#include <string_view>
#include <vector>

#include "textui/text.h"

// Restarts the key stream and reads the file up to the first header whose
// title matches `title` (case of letters aside); gives its lines, plain and
// in file order, up to the next header or the end of the file. False when no
// header matches, or when the file is missing or cannot be read.
bool FindCodeSection(std::string_view fileName, std::string_view title, std::vector<Text>& lines);

// The "C" command on a cart titled `title` (trimmed on the right): its lines
// of codes.dat, or why there are none; then waits for Enter.
void ShowCartCheats(std::string_view title);
