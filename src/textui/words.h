// Cutting a line into space-separated words. Each operation keeps its own
// rule for runs of spaces; the settings file and the code files rely on them.
#pragma once

#include <cstdint>
#include <string_view>

#include "textui/text.h"

// Every run of two or more spaces shortened to one.
Text CollapseSpaces(std::string_view s);
// One more than the number of runs of spaces.
std::int16_t WordCount(std::string_view s);
// Piece n (from 1) between splitting spaces; a space right after a splitting
// space does not split but starts the next piece.
Text NthWord(std::string_view s, int n);
