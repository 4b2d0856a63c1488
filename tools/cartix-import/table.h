// The import's table: columns of fixed widths counted in terminal cells,
// not bytes, with long values cut short by "..." so every row stays aligned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The cells a terminal gives well-formed UTF-8 text: two for a wide
// character, none for a combining one.
std::size_t DisplayWidth(std::string_view utf8);
// `text` in exactly `width` cells (at least 4): padded with blanks, or cut
// between characters with "..." where the cut part was (its end, or with
// `keepEnd` its beginning) when it would not fit.
std::string FitCell(std::string_view text, std::size_t width, bool keepEnd = false);
