// Browser commands: keys and mouse labels, moving the selection, deleting.
#include <stdlib.h>

#include "browser/commands.h"
#include "browser/selection.h"
#include "browser_fixture.h"
#include "textui/mouse.h"

namespace {
// Checks the two halves of the browser's command handling apart: ReadCommand, which turns a
// scripted key or click into a command code, and DoCommand, which acts on such a code. The
// movement tests set the Browser fields by hand and read them back, while the input tests start
// the console again with a new script for each case.
class BrowserCommands : public BrowserTest {
protected:
    // Puts the selection anywhere without filling the catalogue, so a case can claim 40 entries
    // while adding none.
    void Place(int total, int top, int row) {
        Browser.TotalEntries = static_cast<std::int16_t>(total);
        Browser.TopEntry = static_cast<std::int16_t>(top);
        Browser.CursorRow = static_cast<std::int16_t>(row);
    }
    void ExpectAt(int top, int row) {
        EXPECT_EQ(Browser.TopEntry, top);
        EXPECT_EQ(Browser.CursorRow, row);
    }
};

// The state before the command, the command, and the top entry and window row wanted after it;
// rows count from 1.
struct MoveCase {
    int total, top, row;
    std::uint8_t code;
    int wantTop, wantRow;
};
}  // namespace

TEST_F(BrowserCommands, MovesTheSelection) {
    // The window holds 16 rows, so with 40 entries the last top is 40 - 16 + 1 = 25. A page moves
    // the top by 15: page up from top 31 gives 16 and keeps row 4, while from top 10 it would pass
    // the start and lands on 1, 1. An empty list still ends at 1, 1.
    const MoveCase cases[] = {
        {40, 1, 1, CmdUp, 1, 1},  // first row at the top: nothing
        {40, 5, 1, CmdUp, 4, 1},        {40, 5, 7, CmdUp, 5, 6},
        {40, 1, 2, CmdUp, 1, 1},  // the edges of each move
        {40, 2, 1, CmdUp, 1, 1},        {40, 16, 5, CmdPageUp, 1, 5},
        {16, 1, 1, CmdPageDown, 1, 16}, {40, 1, 16, CmdDown, 2, 16},  // scrolls by one, stays on row 16
        {40, 1, 3, CmdDown, 1, 4},      {40, 25, 16, CmdDown, 25, 16},  // on the last entry: nothing
        {3, 1, 3, CmdDown, 1, 3},       {40, 10, 4, CmdPageUp, 1, 1},
        {40, 31, 4, CmdPageUp, 16, 4},  {40, 16, 1, CmdPageUp, 1, 1},
        {10, 1, 1, CmdPageDown, 1, 10}, {10, 1, 10, CmdPageDown, 1, 10},
        {40, 20, 3, CmdHome, 1, 1},     {40, 1, 1, CmdEnd, 25, 16},
        {10, 1, 2, CmdEnd, 1, 10},      {0, 1, 1, CmdEnd, 1, 1},
        {40, 3, 3, CmdQuit, 3, 3},
    };
    for (const MoveCase& c : cases) {
        // The code is cast to int because a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "total " << c.total << " top " << c.top << " row " << c.row << " code "
                                        << int(c.code));
        Place(c.total, c.top, c.row);
        DoCommand(c.code);
        ExpectAt(c.wantTop, c.wantRow);
    }
}

// The selected entry is top + row - 1 and goes 1, 16, 31, 40: the third page would reach 46, so it
// stops on the last entry, and the fourth changes nothing.
TEST_F(BrowserCommands, PageDownThroughFortyEntries) {
    Place(40, 1, 1);
    DoCommand(CmdPageDown);
    ExpectAt(16, 1);
    EXPECT_EQ(SelectedIndex(), 16);
    DoCommand(CmdPageDown);
    EXPECT_EQ(SelectedIndex(), 31);
    DoCommand(CmdPageDown);
    ExpectAt(25, 16);
    EXPECT_EQ(SelectedIndex(), 40);
    DoCommand(CmdPageDown);
    ExpectAt(25, 16);
}

TEST_F(BrowserCommands, KeysGiveTheirCommands) {
    struct Case {
        const char* keys;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"<Up>", CmdUp},
        {"<Down>", CmdDown},
        {"<PgUp>", CmdPageUp},
        {"<PgDn>", CmdPageDown},
        {"<Enter>", CmdRunOrEnter},
        {"<LF>", CmdRunOrEnter},
        {"<Del>", CmdDelete},
        {"1", CmdSchemes},
        {"L", CmdListing},
        {"l", CmdListing},
        {"g", CmdGenie},
        {"C", CmdCheats},
        {"c", CmdCheats},
        {"<Esc>", CmdQuit},
        {"<Home>", CmdHome},
        {"<End>", CmdEnd},
        // Keys that map to nothing are passed over.
        {"x<Left><F1>2<Tab>G", CmdGenie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        StartOn(c.keys);
        // A single call has to read through the unmapped keys of the last case and return only at
        // "G".
        EXPECT_EQ(ReadCommand(), c.code);
    }
}

TEST_F(BrowserCommands, MouseLabelsGiveTheirCommands) {
    struct Case {
        const char* clicks;
        std::uint8_t code;
    };
    // Columns come first, then the row. Up answers at columns 33 and 38 of row 15 and Down from
    // 40, with nothing at 39 between them; Quit answers on rows 15 to 17.
    const Case cases[] = {
        {"<Click 33 15>", CmdUp},
        {"<Click 38 15>", CmdUp},
        {"<Click 40 15>", CmdDown},
        {"<Click 45 15>", CmdDown},
        {"<Click 33 17>", CmdPageUp},
        {"<Click 38 17>", CmdPageUp},
        {"<Click 40 17>", CmdPageDown},
        {"<Click 45 17>", CmdPageDown},
        {"<Click 47 15>", CmdCheats},
        {"<Click 49 15>", CmdCheats},
        {"<Click 51 15>", CmdGenie},
        {"<Click 53 15>", CmdGenie},
        {"<Click 47 17>", CmdSchemes},
        {"<Click 49 17>", CmdSchemes},
        {"<Click 51 17>", CmdRunOrEnter},
        {"<Click 56 17>", CmdRunOrEnter},
        {"<Click 59 15>", CmdQuit},
        {"<Click 59 16>", CmdQuit},
        {"<Click 59 17>", CmdQuit},
        // Outside the labels, the "L" label and the last column of "  RUN  ".
        {"<Click 57 17>", CmdNone},
        {"<Click 55 15>", CmdNone},
        {"<Click 56 15>", CmdNone},
        {"<Click 57 15>", CmdNone},
        {"<Click 39 15>", CmdNone},
        {"<Click 33 16>", CmdNone},
        {"<Click 60 16>", CmdNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        // A click that gives nothing lets the next key through.
        StartOn(std::string(c.clicks) + "<Home>");
        // StartOn resets the program state, so the mouse is set up after it. Without a mouse the
        // clicks would prove nothing, hence the ASSERT that ends the test.
        MouseReset();
        ASSERT_TRUE(MouseState.MousePresent);
        // CmdNone only marks a click that gives nothing: the call then goes on to the <Home>
        // behind it, so <Click 39 15> expects CmdHome.
        EXPECT_EQ(ReadCommand(), c.code == CmdNone ? std::uint8_t{CmdHome} : c.code);
    }
}

// Three presses on the same cell, with no release scripted between them, must each give a command
// of their own.
TEST_F(BrowserCommands, HeldButtonRepeatsAndKeysStillWork) {
    StartOn("<Click 40 15><Click 40 15><Click 40 15><Esc>");
    MouseReset();
    EXPECT_EQ(ReadCommand(), CmdDown);
    EXPECT_EQ(ReadCommand(), CmdDown);
    EXPECT_EQ(ReadCommand(), CmdDown);
    EXPECT_EQ(ReadCommand(), CmdQuit);
}

TEST_F(BrowserCommands, WorksWithoutAMouse) {
    // Set before the console and mouse start. StartOn does not clear this variable, so the test
    // removes it at its end, or later tests in the process would run without a mouse; the checks
    // are EXPECTs so that a failure still gets there.
    setenv("CARTIX_MOUSE", "none", 1);
    StartOn("<Down>");
    MouseReset();
    EXPECT_FALSE(MouseState.MousePresent);
    EXPECT_EQ(ReadCommand(), CmdDown);
    unsetenv("CARTIX_MOUSE");
}
