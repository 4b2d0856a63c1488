// Masked line input: a field shaped by a template, filled in by the user.
#pragma once

#include <string_view>

#include "textui/text.h"

// Template characters: "0" a digit, "A" a letter (upper-cased), "|" a
// hexadecimal digit (upper-cased), " " any character; "_" a fixed blank and
// every other character fixed as itself. The fixed characters are put into
// `text` by the routine. Draws the template at the cursor with `fill` on the
// empty "0", "A" and "|" positions, and returns once every position is
// filled and Enter or Escape is pressed; `text` then holds as many
// characters as the template. Writes no line end.
void MaskedInput(Text& text, std::string_view templ, char fill);
