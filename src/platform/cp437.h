// Code page 437, the PC character set, as Unicode: every byte has a glyph,
// the control codes 1-31 and 127 included, so no byte ever reaches the
// terminal as a control character.
#pragma once

#include <cstddef>
#include <cstdint>

// The glyph of a byte; character 0 shows as a blank.
char32_t Cp437Glyph(std::uint8_t c);
// The byte whose glyph is `u`, or -1 when code page 437 has none.
int Cp437FromUnicode(char32_t u);
// Writes the UTF-8 form of `u` to `out` (room for 4 bytes); returns its length.
std::size_t EncodeUtf8(char32_t u, char* out);
