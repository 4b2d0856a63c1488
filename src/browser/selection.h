// The browser's list rows, selection and status texts.
#pragma once

#include <cstdint>

constexpr int ListRows = 16;  // the list rows of the browser screen

// Where the browser stands: the entry on the first list row and the row of
// the selection (-1 before the first build), and how many entries there are.
struct BrowserPosition {
    std::int16_t TopEntry = -1;
    std::int16_t CursorRow = -1;
    std::int16_t TotalEntries = 0;
};

extern BrowserPosition Browser;

void ShowList();
std::int16_t SelectedIndex();
std::int16_t GroupPosition(std::int16_t index);
