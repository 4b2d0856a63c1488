// Choosing one colour of a scheme: a one-line box that steps through the
// named colours, or a colour typed as hex digits or as red, green and blue.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "textui/text.h"

// Six upper-case hex digits RRGGBB.
using ColourValue = CountedString<6>;

struct NamedColour {
    const char* Name;
    const char* Value;  // RRGGBB; empty for "Default" and "Make your own"
};

constexpr int ColourNameCount = 49;
// "Default" first, "Make your own" (typed entry) last.
extern const std::array<NamedColour, ColourNameCount> ColourNames;

// The box for one slot, shown at the cursor; Up/Down step, Enter takes the
// entry. The cursor is left below the box.
ColourValue ChooseColour(std::string_view slotName, std::string_view defaultValue);
// Asks for a colour as hex digits or as red, green and blue until one is valid.
ColourValue EnterColourValue();
// Two upper-case hex digits, high digit first.
CountedString<2> ByteHex(std::uint8_t b);
