// The browser's sixteen list rows and the status texts of the selected
// entry. Browser indexes number the directory table first, then the
// catalogue list.
#include "browser/selection.h"

#include <algorithm>

#include "catalogue/entry.h"
#include "catalogue/header.h"
#include "platform/console.h"

BrowserPosition Browser;

namespace {
bool IsDirectoryIndex(int index) { return index <= Catalogue.DirCount; }

// The catalogue list entry at a browser index beyond the directories.
const CartEntry& ListEntryAt(int index) {
    SeekEntry(static_cast<std::int16_t>(GroupPosition(static_cast<std::int16_t>(index))));
    return *Catalogue.EntryCursor;
}

// The type text is padded toward 20 characters by at most 15 blanks, then
// right-aligned in 20 columns; the description is padded toward 19 by at
// most 15 blanks and cut to 17.
void DrawStatus(int index) {
    Text type;
    Text description;
    if (index > Browser.TotalEntries) {
        // No entry on the selected row: blank fields of the usual widths.
        type = Blanks(20);
        description = Blanks(17);
    } else if (IsDirectoryIndex(index)) {
        TypeName("????", type);
        description = Catalogue.DirTable[index - 1];
    } else {
        const CartEntry& entry = ListEntryAt(index);
        TypeName(IsDriveEntry(entry) ? std::string_view("????") : entry.TypeCode.View(), type);
        description = TrimLeft(entry.Description);
    }

    GotoXY(34, 13);
    TextBackground(1);
    TextColour(9);
    WriteText("Type: ");
    TextColour(15);
    type += Blanks(std::min(15, 20 - type.Len()));
    WriteText(PadLeft(type, 20));

    GotoXY(32, 10);
    TextBackground(7);
    TextColour(0);
    WriteText(" Description:");
    TextBackground(0);
    TextColour(15);
    description += Blanks(std::min(15, 19 - description.Len()));
    WriteText(" " + LeftPart(description, 17));
}

void DrawRow(int index, int row) {
    GotoXY(2, row + 2);
    if (index > Browser.TotalEntries) {
        WriteText(Blanks(24));
        return;
    }
    Text line(" ");
    if (IsDirectoryIndex(index)) {
        line += PadRight(Catalogue.DirTable[index - 1], 12);
        line += "  ";
        line += PadRight("<DIR>", 9);
    } else {
        const CartEntry& entry = ListEntryAt(index);
        line += PadRight(entry.Name, 12);
        line += "  ";
        line += PadRight(entry.SizeText, 9);
    }
    WriteText(line);
}
}  // namespace

std::int16_t SelectedIndex() { return static_cast<std::int16_t>(Browser.TopEntry + Browser.CursorRow - 1); }

std::int16_t GroupPosition(std::int16_t index) {
    return index <= Catalogue.DirCount ? index : static_cast<std::int16_t>(index - Catalogue.DirCount);
}

void ShowList() {
    Browser.TotalEntries = static_cast<std::int16_t>(Catalogue.EntryCount + Catalogue.DirCount);
    if (Browser.CursorRow < 1) Browser.CursorRow = 1;
    if (Browser.TopEntry < 1) Browser.TopEntry = 1;
    for (int row = 1; row <= ListRows; ++row) {
        int index = Browser.TopEntry + row - 1;
        if (row == Browser.CursorRow) {
            DrawStatus(index);
            TextColour(14);
            TextBackground(1);
        } else {
            TextColour(7);
            TextBackground(0);
        }
        DrawRow(index, row);
    }
}
