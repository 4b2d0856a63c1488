// The Genie step of the browser's "G" command: picking codes from the cart's
// section of gamegeni.dat, adding codes of one's own, or typing codes when
// the file has nothing for the cart.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "genie/codelist.h"
#include "textui/pickerview.h"
#include "textui/text.h"

constexpr int PickRows = 100;  // rows from the file, the "User" row and typed codes together
constexpr int PickNotes = 20;  // note lines taken from a section
constexpr int PickNotesShown = 13;  // so that the heading and the eleven rows fit below them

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
    PickerView View;  // the row on the first screen row, and the highlighted screen row
};

void ClearPickTable(GeniePick& pick);
int HighlightedRow(const GeniePick& pick);
void DrawPickList(const GeniePick& pick);
// Handles one key read from the keyboard (for the zero of a two-part key the
// scan code is read here); true when it ends the pick.
bool HandlePickKey(GeniePick& pick, std::uint8_t key);

// Lets the user choose codes for the cart titled `title` from its section of
// the code file `fileName`, or type them when the file has none, and appends
// one slot "-cheat CODE" per chosen code to `list`, in list order, up to its
// 100 slots.
void PickGenieCodes(std::string_view fileName, std::string_view title, GenieCodeList& list);
// PickGenieCodes on gamegeni.dat in `startDir`.
void RunGenieStep(std::string_view title, std::string_view startDir, GenieCodeList& list);
