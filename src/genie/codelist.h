// The chosen Game Genie codes handed to a cart run: 100 slots, each
// "-cheat", a blank and one code.
#pragma once

#include <array>
#include <cstdint>

#include "textui/text.h"

constexpr int GenieSlots = 100;

struct GenieCodeList {
    std::array<Text, GenieSlots> Slots;  // slot 1 is Slots[0]
    std::int16_t Count = 0;
};

// The codes chosen for the next cart run; every catalogue build empties it.
extern GenieCodeList GenieCodes;
