// The Genie step of the browser's "G" command: picking codes from the cart's
// section of gamegeni.dat, adding codes of one's own, or typing codes when
// the file has nothing for the cart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "genie/codelist.h"
#include "textui/text.h"

constexpr int PickRows = 100;  // rows from the file, the "User" row and typed codes together
constexpr int PickNotes = 20;  // note lines taken from a section
constexpr int PickNotesShown = 13;  // so that the heading and the eleven rows fit below them
constexpr int PickViewRows = 11;

struct GeniePickEntry {
    bool Selected = false;
    Text Code;
    Text Description;
};

// The pick table, the note lines and the list view of one pick.
struct GeniePick {
    std::array<GeniePickEntry, PickRows> Rows;  // row 1 is Rows[0]
    std::int16_t RowCount = 0;
    std::array<Text, PickNotes> Notes;  // note 1 is Notes[0]
    std::int16_t NoteCount = 0;
    std::int16_t UserRow = 0;  // the row that adds typed codes
    std::int16_t Top = 1;  // the row shown on the first screen row
    std::int16_t Cursor = 1;  // the screen row of the highlight, 1 to 11
};

void ClearPickTable(GeniePick& pick);
int HighlightedRow(const GeniePick& pick);
void DrawPickList(const GeniePick& pick);
// Handles one key read from the keyboard (for the zero of a two-part key the
// scan code is read here); true when it ends the pick.
bool HandlePickKey(GeniePick& pick, std::uint8_t key);

// The chosen codes of the cart titled `title`, each as " -cheat " and the
// code. All of them are kept: the text is not cut at 255 characters.
std::string PickGenieCodes(std::string_view fileName, std::string_view title);
// Picks on gamegeni.dat in `startDir` and appends one slot "-cheat CODE" per
// chosen code to `list`, up to its 100 slots.
void RunGenieStep(std::string_view title, std::string_view startDir, GenieCodeList& list);
