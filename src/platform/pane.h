// The preview pane: where the terminal leaves room beside the 80x25 screen
// (120 columns or more) or else below it (45 rows or more), that room shows
// a picture of a cart's screen with a few lines of text under it. The 80x25
// screen is never touched by it; the headless console has no pane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int PaneMinimumColumns = 40;
inline constexpr int PaneMinimumRows = 20;
// The picture the pane takes: the Game Boy's screen.
inline constexpr int PanePictureWidth = 160;
inline constexpr int PanePictureHeight = 144;
// The lines of text under the picture; more are not shown.
inline constexpr int PaneTextLines = 5;

// The pane's cells on the terminal, counted from 0; no pane has 0 columns.
struct PaneShape {
    int Left = 0, Top = 0, Columns = 0, Rows = 0;
    bool Exists() const { return Columns > 0; }
};

// The pane of a terminal of `columns` x `rows` cells: beside the screen when
// that leaves 40 columns, else below it when that leaves 20 rows, else none.
PaneShape PaneShapeFor(int columns, int rows);

// A line of text, in code page 437, drawn in one text-mode attribute.
struct PaneLine {
    std::string Text;
    std::uint8_t Attribute = 0x07;
};

// The pane the console shows now: none on the headless console and on a
// terminal without room for one.
PaneShape ConsolePane();
// What the pane shows: a picture of PanePictureWidth x PanePictureHeight
// pixels (0x00BBGGRR, rows top first), none when `pixels` is empty, and the
// lines under it. Kept and drawn again whenever the terminal is drawn anew;
// never drawn while a child program has the terminal.
void ShowPane(const std::vector<std::uint32_t>& pixels, const std::vector<PaneLine>& lines);
// Nothing in the pane.
void ClearPane();
