// The set-up check (cartix --check): looks at what a start needs the way a
// start would, changes nothing, and says for each item "ok" or what is wrong.
#pragma once

#include <string>

// Runs the check for the program started as `programHostPath` (its argv[0])
// and appends one line per item to `report`. Returns 0 when a cart could be
// run, 1 otherwise. Writes no file, creates no folder, takes no terminal.
int CheckSetUp(const std::string& programHostPath, std::string& report);
