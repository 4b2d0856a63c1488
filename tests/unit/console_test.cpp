// The console: window, cursor and colour rules, writing with wrap and
// scroll, line input, the headless key script (tokens, typing moments,
// bursts, mouse items, exhaustion) and the screen dumps.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/tmux.h"
#include "support/unit.h"
#include "textui/mouse.h"

namespace {

class ConsoleTest : public DosTest {
protected:
    // The variables belong to the whole process, so one left set would change how the console
    // starts in the next test.
    void TearDown() override {
        DosTest::TearDown();
        unsetenv("CARTIX_MOUSE");
        unsetenv("CARTIX_SCREEN");
        unsetenv("CARTIX_SCREEN_LOG");
    }
    std::string Path(const std::string& name) const { return Tree.Root + "/" + name; }
    // Starts on `keys` with the final dump (and the log) going to files.
    void StartDumping(const std::string& keys, bool log = false) {
        // StartOn has already started the console, so it is stopped, given its output files and
        // started again. Setting the variables after the last start would come too late for that
        // run.
        StartOn(keys);
        ConsoleStop();
        setenv("CARTIX_SCREEN", Path("screen").c_str(), 1);
        if (log) setenv("CARTIX_SCREEN_LOG", Path("log").c_str(), 1);
        ConsoleStart();
    }
    // The count is of reads, not of keys pressed: an extended key such as <Up> takes two, a zero
    // and then its scan code.
    std::string Keys(int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(ReadKey());
        return s;
    }
    // A cell holds the attribute in its high byte and the character in its low byte, so 0x1E with
    // a space is 0x1E20. The cast to an unsigned byte keeps characters above 0x7F from spreading
    // sign bits into the attribute.
    static std::uint16_t Cell(std::uint8_t attribute, char c) {
        return static_cast<std::uint16_t>(attribute << 8 | static_cast<std::uint8_t>(c));
    }
};

TEST_F(ConsoleTest, WindowIsRefusedUnlessItFitsTheScreen) {
    ASSERT_TRUE(SetWindow(10, 5, 20, 8));
    struct {
        int X1, Y1, X2, Y2;
    } refused[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {21, 5, 20, 8}, {10, 9, 20, 8}};
    // The cases are a zero column or row, an edge one past 80 or 25, and corners in the wrong
    // order.
    for (auto& r : refused)
        EXPECT_FALSE(SetWindow(r.X1, r.Y1, r.X2, r.Y2)) << r.X1 << " " << r.Y1 << " " << r.X2 << " " << r.Y2;
    // A refused call must leave the earlier window in force. With its corner at 10,5 the position
    // 3,2 is screen column 10 + 3 - 1 = 12 and row 5 + 2 - 1 = 6.
    GotoXY(3, 2);
    WriteText("x");
    EXPECT_EQ(ScreenCell(12, 6) & 0xFF, 'x');
    EXPECT_TRUE(SetWindow(1, 1, 1, 1));
    EXPECT_EQ(WhereX(), 1);
}

TEST_F(ConsoleTest, CursorIsWindowRelativeAndMovesOutsideAreIgnored) {
    ASSERT_TRUE(SetWindow(10, 5, 20, 8));
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    // The window is 11 columns by 4 rows, so this is its last cell. The four moves below each miss
    // the window by one column or row and must leave the cursor here.
    GotoXY(11, 4);
    EXPECT_EQ(WhereX(), 11);
    EXPECT_EQ(WhereY(), 4);
    for (auto [x, y] : {std::pair{12, 1}, {0, 1}, {1, 5}, {1, 0}}) GotoXY(x, y);
    EXPECT_EQ(WhereX(), 11);
    EXPECT_EQ(WhereY(), 4);
}

TEST_F(ConsoleTest, ClearingBlanksOnlyTheWindowInTheCurrentColours) {
    // Three full rows of marks show afterwards whether the clearing reached outside columns 5 to
    // 10 of rows 2 and 3.
    WriteText(std::string(80 * 3, '#'));
    ASSERT_TRUE(SetWindow(5, 2, 10, 3));
    TextBackground(1);
    TextColour(14);
    GotoXY(3, 1);
    WriteText("ab");
    ClearScreen();
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(ScreenRow(2), std::string(4, '#') + std::string(6, ' ') + std::string(70, '#'));
    // 0x1E is background 1 with text colour 14, the colours current at the clearing, while the
    // neighbour outside the window keeps 0x07.
    EXPECT_EQ(ScreenCell(5, 2), Cell(0x1E, ' '));
    EXPECT_EQ(ScreenCell(4, 2), Cell(0x07, '#'));
    EXPECT_EQ(ScreenRow(1), std::string(80, '#'));
    WriteText("abcdef");  // fills the row and wraps
    // Window column 3 is screen column 7. Clearing from there stops at the window's edge in column
    // 10, so "ab" before it and the marks after it stay. The cursor does not move.
    GotoXY(3, 1);
    TextBackground(0);
    ClearToEndOfLine();
    EXPECT_EQ(ScreenRow(2).substr(0, 12), "####ab    ##");
    EXPECT_EQ(ScreenCell(7, 2), Cell(0x0E, ' '));
    EXPECT_EQ(WhereX(), 3);
}

TEST_F(ConsoleTest, ColourRulesFollowTurbo) {
    EXPECT_EQ(TextAttribute(), 0x07);
    struct {
        std::uint8_t Before;
        bool Text;
        int Value;
        std::uint8_t After;
    } cases[] = {
        {0x07, true, 14, 0x0E}, {0x9C, true, 3, 0x13},  {0x17, true, 20, 0x94}, {0x17, true, 128 + 2, 0x92},
        {0x07, false, 4, 0x47}, {0x8E, false, 9, 0x9E}, {0x7F, false, 0, 0x0F}, {0x07, false, 15, 0x77},
    };
    // The low four bits are the text colour, the next three the background and the top bit the
    // blinking. A text colour of 16 or more sets the blinking and a lower one clears it: 20 on
    // 0x17 gives 0x94, and 3 on 0x9C gives 0x13. A background is cut to three bits and leaves the
    // blinking alone, so 9 on 0x8E counts as 1 and gives 0x9E.
    for (auto& c : cases) {
        SetTextAttribute(c.Before);
        if (c.Text) TextColour(c.Value);
        else TextBackground(c.Value);
        EXPECT_EQ(TextAttribute(), c.After) << (c.Text ? "colour " : "background ") << c.Value;
    }
}

TEST_F(ConsoleTest, WritingHandlesControlBytesAndPlacesEveryOtherByte) {
    // The backspace steps back over "c", which X replaces, and the carriage return lets Y replace
    // "a". The line feed moves down only, so the column stays at 2.
    WriteText("abc\bX\rY\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 4), "YbX ");
    EXPECT_EQ(WhereX(), 2);
    EXPECT_EQ(WhereY(), 2);
    // A backspace in the first column has nowhere to go and is ignored. Each bell is counted and
    // takes no cell.
    WriteText("\r\b\a\a");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(BeepCount(), 2);
    // The length is given because the text begins with a zero byte, which would otherwise end it.
    // Zero and escape are placed like any other character, four cells in all.
    WriteText(std::string("\0\x01\x1b\xdb", 4));
    EXPECT_EQ(ScreenRow(2).substr(0, 4), std::string("\0\x01\x1b\xdb", 4));
    EXPECT_EQ(WhereX(), 5);
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
    WriteText(std::string(80, '.'));
    // The window has 4 columns and 2 rows, so eight letters fill it exactly. The wrap after "h"
    // scrolls at once: "efgh" moves up to row 2, and the new row is blank in the current
    // attribute, 0x27.
    ASSERT_TRUE(SetWindow(3, 2, 6, 3));
    TextBackground(2);
    WriteText("abcdefgh");  // the last cell wraps at once, scrolling the window
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 2);
    EXPECT_EQ(ScreenRow(2).substr(0, 8), "  efgh  ");
    EXPECT_EQ(ScreenRow(3).substr(0, 8), "        ");
    EXPECT_EQ(ScreenCell(3, 3), Cell(0x27, ' '));
    EXPECT_EQ(ScreenRow(1), std::string(80, '.'));
    // The cursor already stands on the bottom row, so each line feed scrolls, and the first one
    // pushes "efgh" out.
    WriteText("\n\n");
    EXPECT_EQ(ScreenRow(2).substr(2, 4), "    ");

    ASSERT_TRUE(SetWindow(1, 1, 80, 25));
    GotoXY(1, 25);
    // Filling the last row of the full screen scrolls too, which is why the text ends up in row 24
    // with the cursor at the start of row 25.
    WriteText(std::string(80, 'z'));
    EXPECT_EQ(ScreenRow(24), std::string(80, 'z'));
    EXPECT_EQ(WhereY(), 25);
    EXPECT_EQ(WhereX(), 1);
}

TEST_F(ConsoleTest, ReadLineEchoesAndEditsWithBackspace) {
    // "ab" loses its b and gains a c, <Up> adds nothing, two backspaces empty the line and the
    // third finds nothing to remove. The bell character is not taken either, which leaves "xyz".
    // The prompt must survive the extra backspace.
    StartOn("ab<BS>c<Up><BS><BS><BS>xy<Char 7>z<Enter>");
    WriteText("> ");
    EXPECT_EQ(ReadLine(), "xyz");
    EXPECT_EQ(ScreenRow(1).substr(0, 7), "> xyz  ");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleTest, ReadLineBackspaceCrossesAWrappedRowAndEndsOnLineFeed) {
    // Five letters fill the first row and "f" lands on the second. The first backspace removes it,
    // and the second has to climb back to column 5 of the row above to remove "e", where "g" then
    // goes.
    StartOn("abcdef<BS><BS>g<LF>");
    ASSERT_TRUE(SetWindow(1, 1, 5, 3));
    EXPECT_EQ(ReadLine(), "abcdg");
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "abcdg");
    EXPECT_EQ(ScreenRow(2).substr(0, 5), "     ");
}

TEST_F(ConsoleTest, ReadLineKeepsAtMost255Characters) {
    // The 45 characters beyond the limit are dropped, and <Enter> still ends the line.
    StartOn(std::string(300, 'q') + "<Enter>");
    EXPECT_EQ(ReadLine(), std::string(255, 'q'));
}

TEST_F(ConsoleTest, CharAtCursor) {
    TextColour(12);
    WriteText("Q");
    GotoXY(1, 1);
    std::uint8_t attribute = 0;
    EXPECT_EQ(CharAtCursor(&attribute), 'Q');
    EXPECT_EQ(attribute, 0x0C);
}

TEST_F(ConsoleTest, EveryScriptTokenGivesItsKeys) {
    StartOn(
        "a\n<Enter><LF><Esc><BS><Tab><lt><Char 0><Char 255><Up><Down><Left><Right><PgUp><PgDn>"
        "<Home><End><Ins><Del><F1><F10>>");
    // The bare line break after "a" gives no key, so scripts can be split over lines; only <Enter>
    // and <LF> stand for those keys. The twelve extended keys give two bytes each, 24 in all, and
    // a ">" outside a token is an ordinary character.
    std::string expected = std::string("a\r\n\x1b\b\t<\0\xff", 9) +
        std::string("\0\x48\0\x50\0\x4b\0\x4d\0\x49\0\x51\0\x47\0\x4f\0\x52\0\x53\0\x3b\0\x44", 24) + ">";
    EXPECT_EQ(Keys(static_cast<int>(expected.size())), expected);
}

TEST_F(ConsoleTest, BadScriptsAreRefused) {
    for (const char* bad :
         {"<Foo>", "<Char 256>", "<Click 80 0>", "<Burst>a", "a</Burst>", "<Enter", "<Burst><Snap></Burst>"}) {
        setenv("CARTIX_KEYS", bad, 1);
        // The exit happens in a child process, so the test itself goes on to the next script.
        // Among the refused ones, column 80 is one past the last, as mouse cells count from 0.
        EXPECT_EXIT(ConsoleStart(), testing::ExitedWithCode(2), "bad key script") << bad;
    }
}

TEST_F(ConsoleTest, KeysFileIsRead) {
    Tree.Write('C', "keys.txt", "x<Enter>\ny");
    setenv("CARTIX_KEYS_FILE", Tree.Host('C', "keys.txt").c_str(), 1);
    ConsoleStart();
    // Left set, the variable would hand this file to later starts of the console.
    unsetenv("CARTIX_KEYS_FILE");
    EXPECT_EQ(Keys(3), "x\ry");
}

TEST_F(ConsoleTest, KeyPressedTypesOnTheSecondEmptyLookInARow) {
    StartOn("ab");
    // The first empty look only reports that nothing is waiting, and the second types the key.
    // Once typed, the key stays ready until it is read, and that read starts the count again.
    EXPECT_FALSE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_FALSE(KeyPressed());  // a key was read in between
    EXPECT_EQ(ReadKey(), 'b');
}

TEST_F(ConsoleTest, BurstIsTypedAheadOfTheProgram) {
    StartOn("x<Burst>yz<Up></Burst>w");
    // After this read the whole burst is waiting, so the loop below needs no empty look to get it.
    // The loop ends before "w", which is typed only later, as it would for a program that flushes
    // the keyboard.
    EXPECT_EQ(ReadKey(), 'x');
    std::string flushed;
    while (KeyPressed()) flushed += static_cast<char>(ReadKey());
    EXPECT_EQ(flushed, std::string("yz\0\x48", 4));
    EXPECT_EQ(ReadKey(), 'w');
}

TEST_F(ConsoleTest, ExhaustedScriptEndsWith125AndAFinalDump) {
    StartDumping("a");
    EXPECT_EQ(ReadKey(), 'a');
    WriteText("last words");
    // The child process writes the dump to a file, so its last screen can be read here although
    // the child's memory is gone.
    EXPECT_EXIT(ReadKey(), testing::ExitedWithCode(125), "cartix: key script exhausted");
    EXPECT_EQ(ParseDump(ReadHostFile(Path("screen"))).Cells(1, 1, 10), "last words");
    // This first empty look counts for the child as well, since it starts as a copy of this
    // process. Its own look is therefore the second in a row and finds the script empty.
    EXPECT_FALSE(KeyPressed());
    EXPECT_EXIT(KeyPressed(), testing::ExitedWithCode(125), "cartix: key script exhausted");
}

TEST_F(ConsoleTest, EndProgramAndSignalsWriteTheFinalDump) {
    StartDumping("");
    WriteText("bye");
    EXPECT_EXIT(EndProgram(7), testing::ExitedWithCode(7), "");
    EXPECT_EQ(ParseDump(ReadHostFile(Path("screen"))).Cells(1, 1, 3), "bye");
    // The exit above took place in a child, so this console still stands after "bye" and the new
    // text follows it.
    WriteText(" now");
    // The process must still die by the signal after the dump, so that its parent sees the true
    // cause and not an ordinary exit.
    EXPECT_EXIT(raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(ParseDump(ReadHostFile(Path("screen"))).Cells(1, 1, 7), "bye now");
}

TEST_F(ConsoleTest, DumpHasTheAgreedFormat) {
    StartDumping("");
    WriteText(std::string("\x01\xc9\xcd\0\xfe", 5));
    TextColour(30);  // yellow, blinking
    TextBackground(1);
    ASSERT_TRUE(SetWindow(2, 3, 40, 20));
    GotoXY(4, 5);
    WriteText("\a");
    ConsoleMouseReset();
    ConsoleMouseShow();
    ConsoleMouseMoveTo(33, 15);
    ConsoleStop();
    std::string text = ReadHostFile(Path("screen"));
    std::vector<std::string> lines;
    // Only lines closed by a line feed are counted, so a missing one at the end of the dump would
    // fail the test.
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    // One heading and 25 rows for the screen, the same for the attributes, and five lines of state
    // make 26 + 26 + 5 = 57.
    ASSERT_EQ(lines.size(), 57u);
    EXPECT_EQ(lines[0], "screen");
    // Control codes and line characters come out as the glyphs of the PC character set, and the
    // zero byte as a space.
    EXPECT_EQ(lines[1], "\u263a\u2554\u2550 \u25a0" + std::string(75, ' '));
    EXPECT_EQ(lines[2], std::string(80, ' '));
    EXPECT_EQ(lines[26], "attributes");
    std::string grey;
    for (int i = 0; i < 80; ++i) grey += "07";
    EXPECT_EQ(lines[27], grey);
    // The cursor is given in screen terms: 4,5 in a window that starts at 2,3 is 2 + 4 - 1 = 5 and
    // 3 + 5 - 1 = 7.
    EXPECT_EQ(lines[52], "cursor 5 7");
    EXPECT_EQ(lines[53], "window 2 3 40 20");
    // Colour 30 is 14 plus 16 for the blinking, which this line leaves out.
    EXPECT_EQ(lines[54], "colours 14 1");
    EXPECT_EQ(lines[55], "mouse shown 33 15");
    EXPECT_EQ(lines[56], "beeps 1");
}

TEST_F(ConsoleTest, ScreenLogHasADumpBeforeEachKeyAndAtEachSnap) {
    StartDumping("a<Snap><Up><Click 3 4>", true);
    WriteText("1");
    EXPECT_EQ(ReadKey(), 'a');
    WriteText("2");
    EXPECT_EQ(Keys(2), std::string("\0\x48", 2));
    WriteText("3");
    ConsoleMouseReset();
    KeyPressed();
    ConsoleMouseRead();
    auto log = ParseDumpLog(ReadHostFile(Path("log")));
    // <Up> has a single entry although it takes two reads. Snaps have a numbering of their own, so
    // <Up> is still key 2, while a click counts as a key.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].Heading, "=== key 1 a");
    EXPECT_EQ(log[0].Cells(1, 1, 1), "1");
    EXPECT_EQ(log[1].Heading, "=== snap 1");
    EXPECT_EQ(log[1].Cells(1, 1, 2), "12");
    EXPECT_EQ(log[2].Heading, "=== key 2 <Up>");
    EXPECT_EQ(log[3].Heading, "=== key 3 <Click 3 4>");
    EXPECT_EQ(log[3].Cells(1, 1, 3), "123");
}

TEST_F(ConsoleTest, ClickIsDownForOneReadAndLaterReadsDoNotSwallowTheNextClick) {
    StartOn("<Click 5 3><Click 7 2><Move 9 9>k");
    ConsoleMouseReset();
    // As the browser's command loop reads: a poll, the button, then the cell.
    auto turn = [&] {
        EXPECT_FALSE(KeyPressed());
        bool down = ConsoleMouseRead().LeftDown;
        // The press belongs to the first read alone; the second keeps the position but finds the
        // button up. It must not move on to the next click, or that one would be lost.
        MouseReading again = ConsoleMouseRead();
        EXPECT_FALSE(again.LeftDown);
        return std::vector<int>{down, again.Column, again.Row};
    };
    EXPECT_EQ(turn(), (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(turn(), (std::vector<int>{1, 7, 2}));
    EXPECT_EQ(turn(), (std::vector<int>{0, 9, 9}));
    // The mouse reads since the last look do not restart the count of empty looks as a key read
    // does, so the key is typed now.
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(ConsoleTest, MouseItemsWaitForAMouseReadAndLimitsClampThem) {
    StartOn("x<Click 70 1>");
    ConsoleMouseReset();
    // In order, the limits are columns 32 to 59 and rows 15 to 17. The click at 70,1 therefore
    // lands on 59,15, and the move to 0,62 on 32,17.
    ConsoleMouseLimit(32, 17, 59, 15);  // swapped limits are put in order
    EXPECT_FALSE(ConsoleMouseRead().LeftDown);  // the key comes first
    EXPECT_EQ(ReadKey(), 'x');
    MouseReading click = ConsoleMouseRead();
    EXPECT_TRUE(click.LeftDown);
    EXPECT_EQ(click.Column, 59);
    EXPECT_EQ(click.Row, 15);
    ConsoleMouseMoveTo(0, 62);
    MouseReading moved = ConsoleMouseRead();
    EXPECT_EQ(moved.Column, 32);
    EXPECT_EQ(moved.Row, 17);
}

TEST_F(ConsoleTest, KeyReadPassesOverMouseItemsAndAPollWithoutMouseReadsGivesUp) {
    StartOn("<Click 1 1>a");
    ConsoleMouseReset();
    EXPECT_EQ(ReadKey(), 'a');
    MouseReading passed = ConsoleMouseRead();
    EXPECT_FALSE(passed.LeftDown);  // the click went by while the program waited for a key
    EXPECT_EQ(passed.Column, 1);

    StartOn("a<Move 4 4>b");
    ConsoleMouseReset();
    EXPECT_EQ(ReadKey(), 'a');
    // The poll has to give up waiting for a mouse read, or a program that only polls the keyboard
    // would hang at <Move>. The bound merely turns such a hang into a failure.
    int looks = 0;
    while (!KeyPressed()) ASSERT_LT(++looks, 100000);
    EXPECT_EQ(ReadKey(), 'b');
    // The move was passed over on the way to "b", but its position still took effect.
    EXPECT_EQ(ConsoleMouseRead().Column, 4);
}

TEST_F(ConsoleTest, WithoutAMouseDriverResetAnswersZeroAndMouseItemsAreSkipped) {
    setenv("CARTIX_MOUSE", "none", 1);
    StartDumping("<Click 3 3>a<Move 1 1>", true);
    EXPECT_FALSE(ConsoleMouseReset());
    ConsoleMouseShow();
    EXPECT_EQ(ReadKey(), 'a');
    ConsoleStop();
    auto log = ParseDumpLog(ReadHostFile(Path("log")));
    // The skipped mouse items leave no entries and use up no numbers, so "a" is key 1.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Heading, "=== key 1 a");
    EXPECT_EQ(ParseDump(ReadHostFile(Path("screen"))).Mouse, "hidden 0 0");
}

TEST_F(ConsoleTest, ShowAndHideNestLikeTheDriverCounter) {
    StartDumping("");
    ConsoleMouseReset();
    ConsoleMouseShow();
    ConsoleMouseShow();  // shown stays shown
    ConsoleMouseHide();
    ConsoleMouseHide();
    ConsoleMouseShow();
    ConsoleStop();
    // The second show adds nothing, but hides do add up: after two of them one show is not enough.
    // 40 12 is where the reset puts the pointer.
    EXPECT_EQ(ParseDump(ReadHostFile(Path("screen"))).Mouse, "hidden 40 12");
}

TEST_F(ConsoleTest, StartingAgainResetsEverything) {
    TextColour(4);
    ASSERT_TRUE(SetWindow(5, 5, 10, 10));
    WriteText("junk\a");
    ConsoleMouseReset();
    ConsoleMouseShow();
    StartOn("n");
    EXPECT_EQ(TextAttribute(), 0x07);
    EXPECT_EQ(WhereX(), 1);
    // In the old window of 6 by 6 cells this move would be ignored, so reaching column 80 proves
    // that the full screen is back.
    GotoXY(80, 25);
    EXPECT_EQ(WhereX(), 80);
    EXPECT_EQ(ScreenRow(5), std::string(80, ' '));
    EXPECT_EQ(BeepCount(), 0);
    EXPECT_EQ(ReadKey(), 'n');
}

TEST_F(ConsoleTest, SpeakerCountsBeepsAndDelayDoesNotWait) {
    Sound(440);
    Delay(100000);
    NoSound();
    EXPECT_EQ(BeepCount(), 1);
}

}  // namespace

// The terminal backend in a real terminal (tmux): the probe program, run
// by the test below inside a tmux pane, draws a screen and reports the keys
// and clicks it receives; the test reads the pane, types, and measures the
// probe's idle CPU.
namespace {

// Waits (polling) until `file` holds `text`, at most `seconds`.
bool WaitFor(const std::string& file, const std::string& text, double seconds) {
    // Another process writes the file, so it is read afresh on each turn, 10 ms apart; 5 seconds
    // make 500 turns.
    for (int i = 0; i < seconds * 100; ++i) {
        if (ReadHostFile(file).find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

long CpuTicks(const std::string& pid) {
    std::string stat = ReadHostFile("/proc/" + pid + "/stat");
    // The program name in parentheses may itself hold spaces or brackets, so counting starts after
    // the last ")". The next field is number 3, and 14 and 15 are the user and system time in
    // clock ticks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Whether the pane shows `text` in the colours `sgr` (SGR parameters, in
// order, each in its own sequence, others allowed between them).
bool ShownIn(const std::string& pane, const std::vector<std::string>& sgr, const std::string& text) {
    // The search starts anew at each escape sequence and follows the unbroken run from there,
    // ticking off the wanted colours in order. The text must stand directly behind the run. An
    // empty text matches as soon as the colours are found.
    for (std::size_t at = pane.find("\033["); at != std::string::npos; at = pane.find("\033[", at + 1)) {
        std::size_t i = at, next = 0;
        while (i < pane.size() && pane.compare(i, 2, "\033[") == 0) {
            std::size_t end = pane.find('m', i);
            if (end == std::string::npos) break;
            if (next < sgr.size() && pane.compare(i + 2, end - i - 2, sgr[next]) == 0) ++next;
            i = end + 1;
        }
        if (next == sgr.size() && pane.compare(i, text.size(), text) == 0) return true;
    }
    return false;
}

// Under the terminal type tmux gives its programs, and under xterm's.
class ConsoleTerminal : public ::testing::TestWithParam<const char*> {
protected:
    // Members are destroyed in reverse order, so the tmux session goes before the folder its probe
    // writes to.
    DriveTree Tree;
    TmuxSession Tmux{"cartix-console"};
    std::string Pane(bool escapes) { return Tmux.Pane(escapes); }
};

TEST_P(ConsoleTerminal, InTmux) {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = Tree.Root;
    Tmux.Start("env TERM=" + std::string(GetParam()) + " CARTIX_CONSOLE=terminal CARTIX_TERMINAL_PROBE=" + dir + " " +
               BuiltProgram("terminal-probe") + " 2>" + dir + "/err");
    // Waiting for the line break makes sure the process number has been written in full before it
    // is read.
    ASSERT_TRUE(WaitFor(dir + "/ready", "\n", 10)) << ReadHostFile(dir + "/err");
    std::string pid = ReadHostFile(dir + "/ready");
    pid.pop_back();

    // Glyphs, the colours of the VGA palette, and the pointer as an inverted cell.
    std::string plain = Pane(false), coloured = Pane(true);
    EXPECT_NE(plain.find("Hello \u263a\u2554\u2550\u2557\u2190!\n"), std::string::npos) << plain;
    EXPECT_TRUE(ShownIn(coloured, {"38;5;227", "48;5;19"}, "Hello")) << coloured;
    EXPECT_TRUE(ShownIn(coloured, {"38;5;203"}, "red")) << coloured;
    EXPECT_TRUE(ShownIn(coloured, {"5", "38;5;130"}, "brown blinking")) << coloured;
    EXPECT_TRUE(ShownIn(coloured, {"38;5;16", "48;5;248"}, "")) << coloured;

    // Waiting in a KeyPressed loop costs next to nothing.
    long before = CpuTicks(pid);
    // Ticks over two seconds are set against the ticks one core has in that time. At 100 ticks a
    // second, 3 ticks are 1.5% and pass, while 4 are 2% and fail.
    usleep(2000000);
    double percent =
        100.0 * static_cast<double>(CpuTicks(pid) - before) / (2.0 * static_cast<double>(sysconf(_SC_CLK_TCK)));
    RecordProperty("idle_cpu_percent", std::to_string(percent));
    std::printf("idle polling: %.2f%% of one core\n", percent);
    EXPECT_LT(percent, 2.0);

    Tmux.Send("Up F1 F10 Enter C-j Escape BSpace Home End PPage NPage DC IC Left Right Tab");
    Tmux.Send("BTab F11 F12 KP7 KP9 KP1 KP3 KP8 KP0");
    Tmux.Send("-l 'é'");
    Tmux.Send("s");
    ASSERT_TRUE(WaitFor(dir + "/keys", "resumed", 5)) << ReadHostFile(dir + "/keys");
    EXPECT_NE(Pane(false).find("Hello \u263a"), std::string::npos) << Pane(false);
    Tmux.Send("w");
    ASSERT_TRUE(WaitFor(dir + "/keys", "waiting", 5)) << ReadHostFile(dir + "/keys");
    // The probe's report can be there before tmux has drawn the pane, so the pane is polled for up
    // to two seconds.
    for (int i = 0; i < 100 && Pane(false).find("archiver output") == std::string::npos; ++i) usleep(20000);
    EXPECT_NE(Pane(false).find("archiver output"), std::string::npos) << Pane(false);
    EXPECT_EQ(Pane(false).find("Hello \u263a"), std::string::npos) << Pane(false);
    Tmux.Send("Up");
    ASSERT_TRUE(WaitFor(dir + "/keys", "waiting 0 ", 5)) << ReadHostFile(dir + "/keys");
    for (int i = 0; i < 100 && Pane(false).find("Hello \u263a") == std::string::npos; ++i) usleep(20000);
    EXPECT_NE(Pane(false).find("Hello \u263a"), std::string::npos) << Pane(false);
    // A press at column 33, row 15 and its release, in the encoding the
    // terminal type announces: X10 for tmux's, SGR for xterm's.
    bool sgr = std::string(GetParam()) == "xterm-256color";
    // Both encodings count cells from 1, so column 33 and row 15 are sent as 34 and 16. X10 adds
    // 32 to each value and sends it as a character: "B" is 66 and "0" is 48, after a space for the
    // left button.
    Tmux.Send("-l \"$(printf '" + std::string(sgr ? "\\033[<0;34;16M" : "\\033[M B0") + "')\"");
    ASSERT_TRUE(WaitFor(dir + "/keys", "click", 5)) << ReadHostFile(dir + "/keys");
    // The release ends in a small "m" in SGR and has button code "#" in X10. It must report
    // nothing, so in the list below "q" (113) comes straight after the click.
    Tmux.Send("-l \"$(printf '" + std::string(sgr ? "\\033[<0;34;16m" : "\\033[M#B0") + "')q\"");
    ASSERT_TRUE(WaitFor(dir + "/done", "yes", 5)) << ReadHostFile(dir + "/keys");
    EXPECT_EQ(
        ReadHostFile(dir + "/keys"),
        "0 72 0 59 0 68 13 10 27 8 0 71 0 79 0 73 0 81 0 83 0 82 0 75 0 77 9 0 15 0 133 0 134 0 71 0 73 0 79 0 81 0 72 0 82 "
        "130 115 resumed 119 waiting 0 72 "
        "click 33,15 113 ");
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConsoleTerminal, ::testing::Values("tmux-256color", "xterm-256color"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The test framework takes only letters, digits and underscores in
                             // these names, so the part from the hyphen on is cut: "tmux-256color"
                             // becomes "tmux".
                             std::string name = info.param;
                             return name.substr(0, name.find('-'));
                         });

}  // namespace
