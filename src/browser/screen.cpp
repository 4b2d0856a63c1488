// The browser's main screen: every box, the title block, the menu, the
// option and path lines and the button labels. The list rows and the status
// texts are painted by ShowList on every turn of the main loop.
#include "browser/screen.h"

#include "config/options.h"
#include "platform/console.h"
#include "textui/boxes.h"
#include "textui/coded.h"

namespace {
// Four 16-character lines on black; the last one keeps the colours the
// third one left.
constexpr const char* TitleLines[4] = {
    "|15Cartix |04v" CARTIX_VERSION "     ",
    "|04 A program by   ",
    "|09   the Cartix|15   ",
    "      team      ",
};

struct MenuLine {
    int Row;
    const char* Key;
    const char* Label;
};
constexpr MenuLine MenuLines[4] = {
    {3, "1 ", "- Change .EXE path"},
    {4, "C ", "- Look @ cart Cheats"},
    {5, "G ", "- Run cart w/ Genie Codes"},
    {6, "L ", "- Create txt file listing"},
};

struct ButtonLabel {
    int Column, Row;
    const char* Label;
};
constexpr ButtonLabel ButtonLabels[] = {
    {34, 16, "  UP  "}, {41, 16, " DOWN "}, {34, 18, " PGUP "},  {41, 18, " PGDN "}, {48, 16, " C "}, {52, 16, " G "},
    {56, 16, " L "},    {48, 18, " 1 "},    {52, 18, "  RUN  "}, {60, 16, "E"},      {60, 17, "S"},   {60, 18, "C"},
};
}  // namespace

void DrawBrowser(const CartixConfig& config) {
    // Column 0 is refused as a window, so this first fill clears the screen.
    DrawBox(0, 2, 27, 19, 14, 15);
    DrawBox(27, 2, 46, 7, 1, 15);

    GotoXY(29, 3);
    TextBackground(0);
    for (int line = 0; line < 4; ++line) {
        if (line > 0) GotoXY(29, 3 + line);
        WriteCodedLine(TitleLines[line]);
    }

    DrawBox(46, 2, 78, 7, 4, 15);
    for (const MenuLine& menu : MenuLines) {
        GotoXY(49, menu.Row);
        TextColour(15);
        WriteText(menu.Key);
        TextColour(8);
        WriteText(menu.Label);
    }

    DrawBox(30, 9, 64, 11, 1, 15);
    DrawBox(31, 12, 62, 14, 0, 1);
    DrawBox(31, 15, 62, 19, 15, 3);
    DrawBox(1, 20, 76, 22, 12, 15);

    GotoXY(30, 20);
    TextColour(9);
    WriteText("Current Command Line = ");

    Text options = EmulatorOptions(config);
    GotoXY(3, 21);
    TextColour(4);
    WriteText(options);
    TextColour(0);
    if (options.Len() <= 71) WriteText(Blanks(72 - options.Len()));

    TextBackground(7);
    DrawBox(1, 23, 76, 25, 4, 15);
    GotoXY(4, 24);
    TextColour(0);
    WriteText("Current .EXE path = ");
    TextColour(4);
    WriteText(config.EmulatorPath);

    TextColour(0);
    TextBackground(7);
    for (const ButtonLabel& button : ButtonLabels) {
        GotoXY(button.Column, button.Row);
        WriteText(button.Label);
    }
}
