// The colour scheme record: a name and sixteen colours of six hex digits,
// 368 bytes as stored in vgbskeme.dat.
#pragma once

#include <array>

#include "textui/text.h"

constexpr int SchemeRecordSize = 368;
constexpr int SchemeColourCount = 16;

struct ColourScheme {
    CountedString<255> SchemeName;
    // color0-3, backgroundcolor0-3, spritecolor0-3, windowcolor0-3, in order.
    std::array<CountedString<6>, SchemeColourCount> Colours;
};
