// Boxes: filled rectangles with a double frame one column inside their
// edges and a dark shadow below and to the right.
#include "textui/boxes.h"

#include "platform/console.h"

namespace {
// Draws framed boxes with shadows through the console's shared cursor, colours and window. DrawBox
// fills the rectangle, reopens the full-screen window, shades the strips beside the box and draws
// the frame last. WriteAt and CharAt put the cursor back, but colours set on the way stay in
// force.
constexpr char TopLeft = '\xC9';
constexpr char Horizontal = '\xCD';
constexpr char TopRight = '\xBB';
constexpr char Vertical = '\xBA';
constexpr char BottomLeft = '\xC8';
constexpr char BottomRight = '\xBC';

bool OnScreen(int column, int row) { return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows; }
}  // namespace

void WriteAt(int column, int row, std::string_view text) {
    int x = WhereX();
    int y = WhereY();
    GotoXY(column, row);
    WriteText(text);
    GotoXY(x, y);
}

char CharAt(int column, int row) {
    int x = WhereX();
    int y = WhereY();
    GotoXY(column, row);
    char c = static_cast<char>(CharAtCursor());
    GotoXY(x, y);
    return c;
}

// Writes each character back in dark grey on black, so the text under a shadow stays in place.
void ShadeArea(int x1, int y1, int x2, int y2) {
    TextColour(8);
    TextBackground(0);
    for (int row = y1; row <= y2; ++row)
        for (int column = x1; column <= x2; ++column) {
            // A box at the right or bottom edge has shadow cells beyond the screen.
            if (!OnScreen(column, row)) continue;
            char c = CharAt(column, row);
            WriteAt(column, row, std::string_view(&c, 1));
        }
}

void FillArea(int x1, int y1, int x2, int y2) {
    // A rectangle the console refuses leaves the window it had; the clear
    // then blanks that whole window.
    SetWindow(x1, y1, x2, y2);
    ClearScreen();
}

void DrawFrame(int x1, int y1, int x2, int y2, int colour, int background) {
    TextColour(colour);
    TextBackground(background);
    const std::string_view horizontal(&Horizontal, 1);
    const std::string_view vertical(&Vertical, 1);
    // With x1 = 10 and x2 = 30 the corners stand in columns 11 and 29 and the bars fill 12 to 28.
    WriteAt(x1 + 1, y1, std::string_view(&TopLeft, 1));
    for (int column = x1 + 2; column <= x2 - 2; ++column) WriteAt(column, y1, horizontal);
    WriteAt(x2 - 1, y1, std::string_view(&TopRight, 1));
    for (int row = y1 + 1; row <= y2 - 1; ++row) WriteAt(x1 + 1, row, vertical);
    WriteAt(x1 + 1, y2, std::string_view(&BottomLeft, 1));
    for (int row = y1 + 1; row <= y2 - 1; ++row) WriteAt(x2 - 1, row, vertical);
    WriteAt(x2 - 1, y2, std::string_view(&BottomRight, 1));
    for (int column = x1 + 2; column <= x2 - 2; ++column) WriteAt(column, y2, horizontal);
}

void DrawBox(int x1, int y1, int x2, int y2, int colour, int background) {
    TextColour(colour);
    TextBackground(background);
    FillArea(x1, y1, x2, y2);
    // FillArea leaves the window on the box, and the shadow lies outside it.
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    // For a box from 10,5 to 30,12 this shades columns 12 to 32 of row 13; the next two calls
    // shade columns 32 and 31 in rows 6 to 13.
    ShadeArea(x1 + 2, y2 + 1, x2 + 2, y2 + 1);
    ShadeArea(x2 + 2, y1 + 1, x2 + 2, y2 + 1);
    ShadeArea(x2 + 1, y1 + 1, x2 + 1, y2 + 1);
    DrawFrame(x1, y1, x2, y2, colour, background);
}
