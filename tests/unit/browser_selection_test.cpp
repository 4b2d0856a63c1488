// The list rows and the status texts of the selected entry.
#include "browser/selection.h"
#include "browser_fixture.h"
#include "textui/boxes.h"

namespace {
// Calls ShowList on hand-filled catalogues and checks the sixteen list rows, the type and
// description of the selected entry, and the colours. Tests steer it through the shared Browser
// state: TopEntry is the entry on the first row and CursorRow the selected row, both counted from
// 1. Directories come before the other entries, and list row 1 is screen row 3.
class BrowserSelection : public BrowserTest {};
}  // namespace

TEST_F(BrowserSelection, FirstShowPlacesTheSelectionOnRowOne) {
    AddDir("..");
    AddDir("RPG");
    AddCarts(20);
    ShowList();
    EXPECT_EQ(Browser.TopEntry, 1);
    EXPECT_EQ(Browser.CursorRow, 1);
    EXPECT_EQ(Browser.TotalEntries, 22);
    // A row is a blank, 12 cells of name, two blanks and 9 cells of size, 24 in all.
    EXPECT_EQ(Cells(3, 2, 24), " ..            <DIR>    ");
    EXPECT_EQ(Cells(4, 2, 24), " RPG           <DIR>    ");
    EXPECT_EQ(Cells(5, 2, 24), " CART1.ZIP     32768    ");
    // Screen row 18 is the sixteenth entry: two directories and then CART14.
    EXPECT_EQ(Cells(18, 2, 24), " CART14.ZIP    32768    ");
    for (int x = 2; x <= 25; ++x) {
        EXPECT_EQ(ScreenAttr(x, 3), 0x1E) << x;
        EXPECT_EQ(ScreenAttr(x, 4), 0x07) << x;
        EXPECT_EQ(ScreenAttr(x, 18), 0x07) << x;
    }
    EXPECT_EQ(ScreenAttr(1, 3), 0x07);  // the frame column is not touched
    EXPECT_EQ(ScreenAttr(26, 3), 0x07);
    EXPECT_EQ(SelectedIndex(), 1);
    // The position counts within the entry's own group: index 3 is the first cart after two
    // directories, hence 1.
    EXPECT_EQ(GroupPosition(2), 2);
    EXPECT_EQ(GroupPosition(3), 1);
}

TEST_F(BrowserSelection, SelectedDirectoryShowsUnknownAndItsPaddedName) {
    AddDir("..");
    AddCarts(1);
    ShowList();
    EXPECT_EQ(Cells(13, 34, 26), "Type: UNKNOWN" + std::string(13, ' '));
    for (int x = 34; x <= 39; ++x) EXPECT_EQ(ScreenAttr(x, 13), 0x19) << x;
    for (int x = 40; x <= 59; ++x) EXPECT_EQ(ScreenAttr(x, 13), 0x1F) << x;
    EXPECT_EQ(Cells(10, 32, 31), " Description: .." + std::string(15, ' '));
    for (int x = 32; x <= 44; ++x) EXPECT_EQ(ScreenAttr(x, 10), 0x70) << x;
    // The description field has 18 cells, columns 45 to 62; the next check shows that column 63 is
    // left alone.
    for (int x = 45; x <= 62; ++x) EXPECT_EQ(ScreenAttr(x, 10), 0x0F) << x;
    EXPECT_EQ(ScreenAttr(63, 10), 0x07);
}

TEST_F(BrowserSelection, TypeTextsAreRightAlignedInTwentyColumns) {
    struct Case {
        const char* code;
        std::string shown;
    };
    const Case cases[] = {
        {"R...", "  ROM" + std::string(15, ' ')},
        {"R..1", "ROM+MBC1" + std::string(12, ' ')},
        {"RWB1", "ROM+MBC1+RAM+BATTERY"},
        {"????", "UNKNOWN" + std::string(13, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts from an empty catalogue, so its cart is the first entry and therefore
        // the selected one.
        ClearCatalogue();
        Catalogue.EntryCount = 0;
        AddCart("GAME.ZIP", "65536", "GAME", c.code);
        // The mark stands one cell past the 20 of the type field, so a text that runs over would
        // wipe it out.
        WriteAt(60, 13, "#");
        ShowList();
        EXPECT_EQ(Cells(13, 40, 21), c.shown + "#");
    }
}

TEST_F(BrowserSelection, SelectedCartAndDriveDescriptions) {
    AddCart("TETRIS.ZIP", "32768", "  TETRIS");
    AddDrive('C');
    ShowList();
    // The description is trimmed on the left, padded and cut to 17.
    EXPECT_EQ(Cells(10, 45, 18), " TETRIS" + std::string(11, ' '));
    Browser.CursorRow = 2;
    ShowList();
    EXPECT_EQ(Cells(4, 2, 24), " C:            ChDrive  ");
    // A drive's type code names no cart type, so it reads like an unknown cart.
    EXPECT_EQ(Cells(13, 40, 20), "UNKNOWN" + std::string(13, ' '));
    EXPECT_EQ(Cells(10, 45, 18), " C:" + std::string(15, ' '));
}

// The order of the three carts matters: the long title puts its E into column 62, the
// one-character title leaves it there, and the two-character one reaches 18 cells and covers it.
TEST_F(BrowserSelection, ShortDescriptionLeavesTheLastCellsAsTheyWere) {
    AddCart("LONG.ZIP", "32768", "A VERY LONG TITLE HERE");
    AddCart("X.ZIP", "32768", "X");
    AddCart("YY.ZIP", "32768", "YY");
    ShowList();
    EXPECT_EQ(Cells(10, 45, 18), " A VERY LONG TITLE");
    Browser.CursorRow = 2;
    ShowList();
    // One character: 1 + 15 blanks, 17 cells; cell 62 keeps its "E".
    EXPECT_EQ(Cells(10, 45, 18), " X" + std::string(15, ' ') + "E");
    Browser.CursorRow = 3;
    ShowList();
    EXPECT_EQ(Cells(10, 45, 18), " YY" + std::string(15, ' '));
}

TEST_F(BrowserSelection, ShortListAndASelectionBeyondIt) {
    AddCarts(3);
    ShowList();
    // Three carts end on row 5, and the remaining rows must be blanked in the plain colour.
    for (int row = 6; row <= 18; ++row) {
        EXPECT_EQ(Cells(row, 2, 24), std::string(24, ' ')) << row;
        EXPECT_EQ(ScreenAttr(2, row), 0x07) << row;
    }
    // A command made the list shorter than the selection: blank status
    // fields under their labels.
    Browser.CursorRow = 5;
    ShowList();
    EXPECT_EQ(Cells(13, 34, 26), "Type: " + std::string(20, ' '));
    EXPECT_EQ(Cells(10, 32, 31), " Description:" + std::string(18, ' '));
    for (int x = 45; x <= 62; ++x) EXPECT_EQ(ScreenAttr(x, 10), 0x0F) << x;
    // Selected row 5 is screen row 7: the bar is painted even though no entry stands there.
    for (int x = 2; x <= 25; ++x) EXPECT_EQ(ScreenAttr(x, 7), 0x1E) << x;
    EXPECT_EQ(Cells(7, 2, 24), std::string(24, ' '));
}

TEST_F(BrowserSelection, EmptyCatalogue) {
    ShowList();
    EXPECT_EQ(Browser.TotalEntries, 0);
    EXPECT_EQ(Cells(13, 34, 26), "Type: " + std::string(20, ' '));
    EXPECT_EQ(Cells(3, 2, 24), std::string(24, ' '));
    // The bar stays on the first row of an empty list.
    EXPECT_EQ(ScreenAttr(2, 3), 0x1E);
}

TEST_F(BrowserSelection, ScrolledListAndColoursLeftBehind) {
    AddDir("..");
    AddCarts(39);
    Browser.TopEntry = 25;
    Browser.CursorRow = 16;
    ShowList();
    // 25 + 16 - 1 = 40, the last of one directory and 39 carts. Row one shows entry 25, which is
    // CART24 because of that directory.
    EXPECT_EQ(SelectedIndex(), 40);
    EXPECT_EQ(Cells(3, 2, 24), " CART24.ZIP    32768    ");
    EXPECT_EQ(Cells(18, 2, 24), " CART39.ZIP    32768    ");
    EXPECT_EQ(Cells(10, 45, 18), " TITLE 39" + std::string(9, ' '));
    // The last row painted was the selected one.
    EXPECT_EQ(TextAttribute(), 0x1E);
    Browser.CursorRow = 1;
    ShowList();
    // With the selection at the top, the last row painted is a plain one.
    EXPECT_EQ(TextAttribute(), 0x07);
}
