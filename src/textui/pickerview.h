// The list of the full-screen pickers (Genie codes, colour schemes): eleven
// rows shown, moved by Up and Down a row and by Page Up and Page Down ten.
#pragma once

#include <cstdint>

constexpr int PickerRows = 11;

// Entries are numbered from 1; the current one is Top + Cursor - 1.
struct PickerView {
    int Top = 1;  // the entry on the first row
    int Cursor = 1;  // the highlighted row, 1 to PickerRows
};

int CurrentEntry(const PickerView& view);
// Moves the view over `count` entries for the scan code of Up, Down, Page Up
// or Page Down; any other scan code leaves it. Down and Page Down stop on the
// last entry; Page Down that reaches the end brings the last entry onto the
// bottom row when it lies below the rows shown.
void MovePickerView(PickerView& view, std::uint8_t scan, int count);
