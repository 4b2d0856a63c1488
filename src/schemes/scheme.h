// The colour scheme record: a name and sixteen colours of six hex digits,
// 368 bytes as stored in vgbskeme.dat; the scheme file in the start
// directory, the picker and the definition of a new scheme.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "schemes/colour.h"
#include "textui/text.h"

constexpr int SchemeRecordSize = 368;
constexpr int SchemeColourCount = 16;

struct ColourScheme {
    CountedString<255> SchemeName;
    // color0-3, backgroundcolor0-3, spritecolor0-3, windowcolor0-3, in order.
    std::array<ColourValue, SchemeColourCount> Colours;
};

// The scheme every cart run passes on once one has been picked.
extern ColourScheme CurrentScheme;

// The record's 368 bytes, field by field; the bytes past a text's length are
// those it holds, zero for a name or colour made anew.
void EncodeScheme(const ColourScheme& scheme, std::uint8_t* bytes);
ColourScheme DecodeScheme(const std::uint8_t* bytes);

// vgbskeme.dat in the start directory.
Text SchemeFileName(std::string_view startDir);
// The full-screen list of the stored schemes and "Enter your own"; returns
// once a stored scheme is picked, with `scheme` holding it.
void PickScheme(ColourScheme& scheme, std::string_view startDir);
// Asks for a name and the sixteen colours and appends the scheme to the file.
void DefineScheme(std::string_view startDir);
