// The code picker: the list and its keys, the "User" row, typed codes when
// the file has nothing for the cart, and the slots of the code list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genie/picker.h"
#include "genie_fixture.h"

namespace {

const std::string Dot = "\u2219";
const std::string Bar = "\u2502";
// 33 cells wide (1 + 1 + 15 + 1 + 15) but 37 bytes long, as Bar takes three bytes in UTF-8.
// Padding to 80 columns counts 33; cutting a row to compare it uses Heading.size().
const std::string Heading = " " + Bar + "  Genie Code   " + Bar + "   Description ";

// Code lines "nnn-000-000 Code n", n from 1.
std::vector<std::string> CodeLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
        std::string nnn = std::to_string(i);
        // Pads to three digits, 7 to "007". n must stay below 1000: with four digits the unsigned
        // 3 - size() would wrap round to a huge count.
        nnn.insert(0, 3 - nnn.size(), '0');
        lines.push_back(nnn + "-000-000 Code " + std::to_string(i));
    }
    return lines;
}

class PickerTest : public GenieTest {
protected:
    GenieCodeList List;

    // The Genie step for TETRIS on a gamegeni.dat holding `section`.
    void Pick(const std::vector<std::string>& section, const std::string& keys) {
        // The neighbouring sections show that reading starts at the cart's title and stops at the
        // next one.
        std::vector<std::string> lines{">< ZELDA", "000-000-000 not this one", ">< TETRIS"};
        lines.insert(lines.end(), section.begin(), section.end());
        lines.push_back(">< KIRBY");
        WriteCodeFile("gamegeni.dat", lines);
        Start(keys);
        RunGenieStep("TETRIS", "C:\\", List);
    }
    std::vector<std::string> Slots() const {
        std::vector<std::string> slots;
        for (int i = 0; i < List.Count; ++i) slots.push_back(List.Slots[i].Str());
        return slots;
    }
    // The screen row (1 to 11) of the list whose column 2 is on blue.
    static int Highlight(const ScreenDump& dump, int firstRow) {
        // The high four bits of an attribute are the background, and 1 is blue: 0x19 and 0x17
        // count, 0x09 does not. firstRow is the screen row just below the heading, so it depends
        // on how many notes are shown.
        for (int r = 0; r < PickerRows; ++r)
            if ((dump.Attr(2, firstRow + r) >> 4) == 1) return r + 1;
        return 0;
    }
};

TEST_F(PickerTest, NotesHeadingRowsAndTheUserRow) {
    // The note stands between two codes in the file, yet it goes above the heading and takes no
    // list row: heading on row 2, codes on 3 to 5, "User" on 6.
    Pick({"001-234-567 Infinite lives", "Hold Select at the title", "0AB-CDE-F01 Level 9", "1F0-0E0-0D0"}, "<Enter>");
    const ScreenDump d = Dumps().at(0);
    EXPECT_EQ(TrimRight(d.Row(1)), "Hold Select at the title");
    EXPECT_EQ(d.Row(2), Heading + std::string(80 - 33, ' '));
    EXPECT_EQ(d.Attr(2, 2), 0x09);
    EXPECT_EQ(d.Attr(5, 2), 0x0F);
    EXPECT_EQ(TrimRight(d.Row(3)), " [ ]001-234-567   Infinite lives");
    EXPECT_EQ(TrimRight(d.Row(4)), " [ ]0AB-CDE-F01   Level 9");
    EXPECT_EQ(TrimRight(d.Row(5)), " [ ]1F0-0E0-0D0");
    EXPECT_EQ(TrimRight(d.Row(6)), " [ ]User         - Enter your own");
    for (int row = 7; row <= 25; ++row) EXPECT_EQ(TrimRight(d.Row(row)), "") << row;
    // The highlight on the first row: blue behind it, light blue brackets,
    // light grey text; the other rows on black.
    EXPECT_EQ(d.Attr(2, 3), 0x19);
    EXPECT_EQ(d.Attr(5, 3), 0x17);
    EXPECT_EQ(d.Attr(2, 4), 0x09);
    EXPECT_EQ(d.Attr(27, 7), 0x07);
    EXPECT_EQ(List.Count, 0);  // Enter with nothing chosen: no codes
}

TEST_F(PickerTest, ASectionOfNotesAloneShowsTheUserRowAlone) {
    Pick({"First note", "Second note"}, "<Enter>");
    const ScreenDump d = Dumps().at(0);
    EXPECT_EQ(TrimRight(d.Row(2)), "Second note");
    EXPECT_EQ(d.Row(3).substr(0, Heading.size()), Heading);
    EXPECT_EQ(TrimRight(d.Row(4)), " [ ]User         - Enter your own");
    EXPECT_EQ(TrimRight(d.Row(5)), "");
}

TEST_F(PickerTest, SpaceTogglesAndChosenCodesBecomeSlotsInListOrder) {
    // Rows 1, 3 and 4 are switched on, then <Up> returns to 3 and a second Space switches it off.
    // Without notes the heading is on row 1, so code n is on screen row n + 1.
    Pick(CodeLines(4), " <Down><Down> <Down> <Up> <Snap><Enter>");
    EXPECT_EQ(Slots(), (std::vector<std::string>{"-cheat 001-000-000", "-cheat 004-000-000"}));
    const ScreenDump snap = Dumps().back();
    EXPECT_EQ(TrimRight(snap.Row(2)), " [X]001-000-000   Code 1");
    EXPECT_EQ(TrimRight(snap.Row(4)), " [ ]003-000-000   Code 3");
    EXPECT_EQ(TrimRight(snap.Row(5)), " [X]004-000-000   Code 4");
    EXPECT_EQ(snap.Attr(3, 2), 0x0F);  // the X in white
}

TEST_F(PickerTest, EveryChosenCodeReachesTheList) {
    // Fifteen codes of eleven characters: more than 255 characters of
    // " -cheat " and code, all of them kept.
    std::string keys;
    // The last <Down> ends on the "User" row, where Enter closes the list as on a code row; it is
    // Space that opens the entry there.
    for (int i = 0; i < 15; ++i) keys += " <Down>";
    Pick(CodeLines(15), keys + "<Enter>");
    ASSERT_EQ(List.Count, 15);
    EXPECT_EQ(List.Slots[14], "-cheat 015-000-000");
}

TEST_F(PickerTest, ACodeLineWithoutACodeAddsNoSlot) {
    // The leading blank leaves the first line without a usable code, but it still takes a row.
    // Were it a note, the second Space would fall on the "User" row and open the entry.
    Pick({" 01A-234-567 indented", "089-000-000 Code"}, " <Down> <Enter>");
    EXPECT_EQ(Slots(), std::vector<std::string>{"-cheat 089-000-000"});
}

TEST_F(PickerTest, ATypedCodeOnTheUserRowIsAddedSelectedBelowIt) {
    // Two codes put "User" on row 3, where Space opens the entry. Nine digits fill the mask, Enter
    // ends it, and a description follows. The new row is already chosen, so the Space after <Down>
    // switches it off.
    Pick(CodeLines(2), "<Down><Down> 1a2b3c4d5<Enter>Moon jump<Enter><Snap><Down> <Snap><Enter>");
    auto dumps = Dumps();
    const ScreenDump* typed = nullptr;
    // A dump is taken before its key is handled. The "a" is the fifth key, after <Down>, <Down>,
    // Space and 1, so this screen has just the 1 in the field.
    for (const ScreenDump& d : dumps)
        if (d.Heading == "=== key 5 a") typed = &d;
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(TrimRight(typed->Row(1)), "Please enter a code that you would wish to use for this session.");
    EXPECT_EQ(TrimRight(typed->Row(2)), "Note, if this code isn't in my predefined, please send it to me");
    EXPECT_EQ(TrimRight(typed->Row(3)), "so that I may add it for everyone else.");
    EXPECT_EQ(typed->Row(4).substr(0, 3 * Dot.size() + 2), "1" + Dot + Dot + "-" + Dot);

    const ScreenDump added = Snap(dumps, 1);
    EXPECT_EQ(TrimRight(added.Row(4)), " [ ]User         - Enter your own");
    EXPECT_EQ(TrimRight(added.Row(5)), " [X]1A2-B3C-4D5  - Moon jump");
    EXPECT_EQ(Highlight(added, 2), 3);  // still on the "User" row
    EXPECT_EQ(TrimRight(Snap(dumps, 2).Row(5)), " [ ]1A2-B3C-4D5  - Moon jump");
    EXPECT_EQ(List.Count, 0);  // switched off again
}

TEST_F(PickerTest, TheUserRowIsRefusedOnceTheTableIsFull) {
    // 99 codes from the file and the "User" row fill the 100 rows; ten times
    // PgDn reaches the last of them.
    std::string keys;
    // Nine <PgDn> bring Top from 1 to 91; the tenth leaves it there and puts the cursor on row
    // 100, the tenth in the window and so screen row 11.
    for (int i = 0; i < 10; ++i) keys += "<PgDn>";
    Pick(CodeLines(120), keys + " <Enter>");
    const ScreenDump last = Dumps().back();
    EXPECT_EQ(TrimRight(last.Row(11)), " [ ]User         - Enter your own");
    EXPECT_EQ(TrimRight(last.Row(10)), " [ ]099-000-000   Code 99");
    EXPECT_EQ(last.Beeps, 1);
    EXPECT_EQ(List.Count, 0);
}

TEST_F(PickerTest, AtMostThirteenNoteLinesAreShown) {
    std::vector<std::string> notes;
    for (int i = 1; i <= 16; ++i) notes.push_back("Note " + std::to_string(i) + " " + std::string(100, 'n'));
    notes.push_back("001-000-000 Code");
    Pick(notes, "<Enter>");
    const ScreenDump d = Dumps().at(0);
    EXPECT_EQ(d.Row(13), "Note 13 " + std::string(72, 'n'));
    EXPECT_EQ(d.Row(14).substr(0, Heading.size()), Heading);
    EXPECT_EQ(TrimRight(d.Row(15)), " [ ]001-000-000   Code");
    EXPECT_EQ(TrimRight(d.Row(16)), " [ ]User         - Enter your own");
    // 13 notes, the heading and 11 list rows make exactly 25; one more note would not fit.
    EXPECT_EQ(d.CursorY, 25);  // nothing scrolled
}

struct Move {
    // Top is the list row shown first and Cursor the place in the window, 1 to 11, so the
    // highlighted row is Top + Cursor - 1.
    int Rows, Top, Cursor;
    const char* Key;
    int NewTop, NewCursor;
};

TEST_F(PickerTest, TheListKeysMoveTheWindowAndTheHighlight) {
    // For <PgDn> at 1/6 of 15 rows, ten further would be row 16, so the window ends on the last
    // row: 5 + 11 - 1 = 15. <PgUp> keeps the cursor's place if Top can drop by ten (12 to 2); from
    // 8 it cannot, and both go to 1.
    const Move moves[] = {
        {15, 1, 1, "<Up>", 1, 1},     {15, 3, 1, "<Up>", 2, 1},    {15, 1, 5, "<Up>", 1, 4},
        {15, 5, 11, "<Down>", 5, 11},  // on the last row in use
        {15, 1, 11, "<Down>", 2, 11}, {15, 1, 4, "<Down>", 1, 5},  {15, 1, 6, "<PgDn>", 5, 11},
        {15, 1, 1, "<PgDn>", 11, 1},  {15, 11, 1, "<PgUp>", 1, 1}, {15, 5, 11, "<PgDn>", 5, 11},
        {15, 11, 1, "<PgDn>", 11, 5}, {30, 12, 3, "<PgUp>", 2, 3}, {30, 8, 3, "<PgUp>", 1, 1},
        {5, 1, 2, "<PgDn>", 1, 5},    {15, 1, 1, "x", 1, 1},
    };
    for (const Move& m : moves) {
        Start(m.Key);
        GeniePick pick;
        ClearPickTable(pick);
        pick.RowCount = static_cast<std::int16_t>(m.Rows);
        pick.View.Top = m.Top;
        pick.View.Cursor = m.Cursor;
        EXPECT_FALSE(HandlePickKey(pick, ReadKey())) << m.Key;
        EXPECT_EQ(pick.View.Top, m.NewTop) << m.Rows << " " << m.Top << " " << m.Cursor << " " << m.Key;
        EXPECT_EQ(pick.View.Cursor, m.NewCursor) << m.Rows << " " << m.Top << " " << m.Cursor << " " << m.Key;
    }
}

TEST_F(PickerTest, PgDnShowsBlankRowsPastTheEndAndPgUpComesBack) {
    // 14 codes and "User" are 15 rows. <PgDn> sets Top to 11, which leaves 5 rows in use and 6 to
    // be blanked, or the first page would show through.
    Pick(CodeLines(14), "<PgDn><Snap><PgUp><Snap><Enter>");
    auto dumps = Dumps();
    const ScreenDump down = Snap(dumps, 1);
    EXPECT_EQ(TrimRight(down.Row(2)), " [ ]011-000-000   Code 11");
    EXPECT_EQ(TrimRight(down.Row(6)), " [ ]User         - Enter your own");
    EXPECT_EQ(down.Row(7), " " + std::string(79, ' '));
    EXPECT_EQ(down.Attr(27, 7), 0x07);
    EXPECT_EQ(Highlight(down, 2), 1);
    const ScreenDump up = Snap(dumps, 2);
    EXPECT_EQ(TrimRight(up.Row(2)), " [ ]001-000-000   Code 1");
    EXPECT_EQ(Highlight(up, 2), 1);
}

struct Typed {
    const char* Keys;
    std::vector<std::string> Slots;
};

TEST_F(PickerTest, TypedCodesWhenTheFileHasNothingForTheCart) {
    // In the second case 16, -1 and 300 are refused and the question is put again until 1 is
    // accepted; <Esc> ends a full field as Enter does. A zero, an empty answer or a word means no
    // codes, without a second question.
    const Typed cases[] = {
        {"2<Enter>123456789<Enter>abcdef012<Enter>", {"-cheat 123-456-789", "-cheat ABC-DEF-012"}},
        {"16<Enter>-1<Enter>300<Enter>1<Enter>00000000F<Esc>", {"-cheat 000-000-00F"}},
        {"0<Enter>", {}},
        {"<Enter>", {}},
        {"two<Enter>", {}},
    };
    for (const Typed& c : cases) {
        // The fixture's list outlives a pass of the loop, so codes of the case before would
        // otherwise still be in it.
        List = GenieCodeList();
        WriteCodeFile("gamegeni.dat", {">< TETRIS", ">< ZELDA", "000-000-000"});
        Start(c.Keys);
        RunGenieStep("KIRBY", "C:\\", List);
        EXPECT_EQ(Slots(), c.Slots) << c.Keys;
    }
}

TEST_F(PickerTest, TypedEntryPromptsAndTheCodeTemplate) {
    WriteCodeFile("gamegeni.dat", {">< TETRIS"});  // an empty section
    Start("16<Enter>2<Enter>123456789<Enter>abcdef012<Snap><Enter>");
    RunGenieStep("TETRIS", "C:\\", List);
    const ScreenDump d = Dumps().back();
    EXPECT_EQ(TrimRight(d.Row(1)), "How many codes do you wish to use? 16");
    EXPECT_EQ(TrimRight(d.Row(2)), "How many codes do you wish to use? 2");
    EXPECT_EQ(TrimRight(d.Row(3)), "");
    EXPECT_EQ(TrimRight(d.Row(4)), "Enter a code : 123-456-789");
    EXPECT_EQ(TrimRight(d.Row(5)), "Enter a code : ABC-DEF-012");
    EXPECT_EQ(List.Count, 2);
}

TEST_F(PickerTest, TheSecondPromptShowsTheEmptyTemplate) {
    Start("1<Enter><Snap>123456789<Enter>");
    RunGenieStep("TETRIS", "C:\\", List);  // no gamegeni.dat at all
    auto dumps = Dumps();
    // The prompt is 15 characters, so the field begins in column 16. The cut is in bytes: 15 + 2
    // hyphens + 9 dots of 3 make 44.
    EXPECT_EQ(Snap(dumps, 1).Row(3).substr(0, 15 + 2 + 9 * Dot.size()),
              "Enter a code : " + Dot + Dot + Dot + "-" + Dot + Dot + Dot + "-" + Dot + Dot + Dot);
    EXPECT_EQ(Snap(dumps, 1).CursorX, 16);
    EXPECT_EQ(Slots(), std::vector<std::string>{"-cheat 123-456-789"});
}

}  // namespace
