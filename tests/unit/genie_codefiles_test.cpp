// The code files: the key stream, header and code lines, the section lookup
// and the cheat viewer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genie/codefiles.h"
#include "genie/codelines.h"
#include "genie_fixture.h"
#include "progress/files.h"

namespace {

TEST(KeyStream, ScramblesFromTheSeedWithHighBitKeysAndRunsOnAcrossLines) {
    // The first two key bytes of the stream, worked out by hand from the
    // seed, the multiplier and the increment.
    EXPECT_EQ(Scrambled({"><"}), "\xD3\xA8\r\n");
    KeyStream keys;
    RestartKeyStream(keys);
    // Keys with the high bit set keep scrambled ASCII text at 80 hex or above, as with D3 and A8
    // above, so it can't be mistaken for CR, LF or the end-of-file mark.
    for (int i = 0; i < 10000; ++i) ASSERT_GE(NextKeyByte(keys), 0x80);
    // An empty line draws nothing; a line draws one key byte per character.
    RestartKeyStream(keys);
    // The stream must be restarted after the 10000 draws, or the comparison with the seed below
    // would fail.
    EXPECT_EQ(UnscrambleLine(keys, ""), "");
    EXPECT_EQ(keys.State, KeySeed);
    // The second character gets the same A8 as it did when both stood on one line, so neither the
    // empty line nor the line ends used up a key.
    EXPECT_EQ(Scrambled({">", "", "<"}), "\xD3\r\n\r\n\xA8\r\n");
}

// A header has >< in its first two columns. The title starts after the first blank, so a second
// blank belongs to it, while trailing blanks are cut.
TEST(CodeLines, HeaderTitles) {
    struct Case {
        const char* Line;
        bool Header;
        const char* Title;
    } cases[] = {
        {">< TETRIS", true, "TETRIS"},   {">< KIRBY DREAM LAND  ", true, "KIRBY DREAM LAND"},
        {"><  TETRIS", true, " TETRIS"}, {"><", true, ""},
        {"><TETRIS", true, ""},  // the first word is never part of the title
        {" >< TETRIS", false, ""},       {"> < TETRIS", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHeaderLine(c.Line), c.Header) << c.Line;
        if (c.Header) {
            EXPECT_EQ(HeaderTitle(c.Line), c.Title) << c.Line;
        }
    }
}

// The code runs up to the first blank, but the description starts at a fixed column, after 11
// characters. "00A-17B Start on level 5" therefore loses "Sta", and a line indented by two blanks
// has an empty code and the description "5C".
TEST(CodeLines, CodesAndDescriptions) {
    struct Case {
        const char* Line;
        bool Code;
        const char* Code_;
        const char* Description;
    } cases[] = {
        {"01A-23B-45C Infinite lives", true, "01A-23B-45C", " Infinite lives"},
        {"01A-23B-45C", true, "01A-23B-45C", ""},
        {"00A-17B Start on level 5", true, "00A-17B", "rt on level 5"},
        {"  01A-23B-45C", true, "", "5C"},
        {"Press Select to switch", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCodeLine(c.Line), c.Code) << c.Line;
        // The code and description columns hold no expectation for lines that are not codes.
        if (!c.Code) continue;
        EXPECT_EQ(CodeOfLine(c.Line), c.Code_) << c.Line;
        EXPECT_EQ(DescriptionOfLine(c.Line), c.Description) << c.Line;
    }
}

class CodeFileTest : public GenieTest {};

// Titles match without regard to case, and the earlier of two equal titles wins, so "ZELDA" never
// reaches the lines under "zelda". A section runs to the next header or the end of the file and
// keeps its blank lines.
TEST_F(CodeFileTest, FindsTheFirstSectionWhoseTitleMatches) {
    WriteCodeFile("codes.dat",
                  {
                      "free text before any header",
                      ">< TETRIS",
                      "tetris 1",
                      "",
                      "tetris 2",
                      ">< EMPTY",
                      ">< ZELDA",
                      "zelda 1",
                      ">< zelda",
                      "second zelda",
                      "><  SPACED",
                      "spaced 1",
                      ">< Kirby Dream Land",
                      "kirby 1",
                      ">< LAST",
                      "last line",
                  });
    Start("");
    struct Case {
        const char* Title;
        bool Found;
        std::vector<std::string> Lines;
    } cases[] = {
        {"TETRIS", true, {"tetris 1", "", "tetris 2"}},
        {"tetris", true, {"tetris 1", "", "tetris 2"}},
        {"KIRBY DREAM LAND", true, {"kirby 1"}},
        {"EMPTY", true, {}},
        {"ZELDA", true, {"zelda 1"}},
        {"SPACED", false, {}},
        {" SPACED", true, {"spaced 1"}},
        {"LAST", true, {"last line"}},
        {"METROID2", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // The list starts with an entry in it so that the comparison also proves it is emptied,
        // even when no section is found.
        std::vector<Text> lines{"left over"};
        EXPECT_EQ(FindCodeSection("C:\\codes.dat", c.Title, lines), c.Found) << c.Title;
        std::vector<std::string> got;
        for (const Text& line : lines) got.push_back(line.Str());
        EXPECT_EQ(got, c.Lines) << c.Title;
    }
}

TEST_F(CodeFileTest, AHeaderAsTheLastLineAndAMissingFile) {
    WriteCodeFile("codes.dat", {">< TETRIS", "t", "><", ">< LAST"});
    Start("");
    std::vector<Text> lines;
    // A section without lines still counts as found; the return value, not the size of the list,
    // tells it from a missing title.
    EXPECT_TRUE(FindCodeSection("C:\\codes.dat", "LAST", lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(FindCodeSection("C:\\codes.dat", "", lines));  // "><" alone carries the empty title
    EXPECT_TRUE(lines.empty());
    // A file that doesn't exist gives the same answer as a title that isn't there.
    EXPECT_FALSE(FindCodeSection("C:\\gamegeni.dat", "TETRIS", lines));
}

TEST_F(CodeFileTest, ALineIsReadUpTo255Characters) {
    WriteCodeFile("codes.dat", {">< TETRIS", std::string(300, 'x')});
    Start("");
    std::vector<Text> lines;
    ASSERT_TRUE(FindCodeSection("C:\\codes.dat", "TETRIS", lines));
    // The 45 characters beyond the limit are dropped; they don't come back as a second line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
}

// Lines end at CR LF, a lone LF or a lone CR; the end-of-file mark ends the
// file, and a last line needs no line end.
TEST_F(CodeFileTest, LineEndsAndTheEndOfFileMark) {
    struct Piece {
        std::string Line, End;  // the line is scrambled, its end is not
    };
    // In the first file, "\n\r\n" after c is a lone LF and then a CR LF, which makes one empty
    // line, and "\r\r" after d does the same. In the last file the lone CR ends a, and the mark
    // behind it hides b.
    struct Case {
        std::vector<Piece> File;
        std::vector<std::string> Lines;
    } cases[] = {
        {{{">< TETRIS", "\n"}, {"a", "\r"}, {"b", "\r\n"}, {"c", "\n\r\n"}, {"d", "\r\r"}},
         {"a", "b", "c", "", "d", ""}},
        {{{">< TETRIS", "\r"}, {"last", ""}}, {"last"}},
        {{{">< TETRIS", "\r\n"}, {"a", "\x1A"}, {"after the mark", "\r\n"}}, {"a"}},
        {{{">< TETRIS", "\r\n"}, {"a", "\r\x1A\n"}, {"b", "\r\n"}}, {"a"}},
    };
    for (const Case& c : cases) {
        KeyStream keys;
        RestartKeyStream(keys);
        std::string stored;
        // UnscrambleLine also does the scrambling, since applying it twice with the same keys
        // gives the text back. One stream runs through all the pieces of a file, so they must be
        // processed in file order, and the ends are added raw because they draw no key.
        for (const Piece& piece : c.File) stored += UnscrambleLine(keys, piece.Line) + piece.End;
        Tree.Write('C', "codes.dat", stored);
        Start("");
        std::vector<Text> lines;
        ASSERT_TRUE(FindCodeSection("C:\\codes.dat", "TETRIS", lines)) << stored;
        std::vector<std::string> got;
        for (const Text& line : lines) got.push_back(line.Str());
        EXPECT_EQ(got, c.Lines) << c.Lines.size();
    }
}

TEST_F(CodeFileTest, FileInFolderPutsOneBackslash) {
    // A root folder already ends in a backslash and gets no second one; other folders need it
    // added.
    EXPECT_EQ(FileInFolder("C:\\", "codes.dat"), "C:\\codes.dat");
    EXPECT_EQ(FileInFolder("D:\\GAMEBOY", "codes.dat"), "D:\\GAMEBOY\\codes.dat");
}

TEST_F(CodeFileTest, TheViewerShowsTheSectionOrWhyThereIsNone) {
    // ZELDA has a header but no lines, and KIRBY has no header at all; the viewer words these two
    // cases differently.
    WriteCodeFile("codes.dat", {">< TETRIS", "Level select: hold Select", "last of tetris", ">< ZELDA"});
    struct Case {
        const char* Title;
        std::vector<std::string> Rows;
    } cases[] = {
        {"TETRIS", {"Level select: hold Select", "last of tetris"}},
        {"ZELDA", {"No cheats available for this file"}},
        {"KIRBY", {"This file was not found in database"}},
    };
    for (const Case& c : cases) {
        // Keys other than Enter are read and passed over.
        Start("x<Down><Esc><LF>");
        ShowCartCheats(c.Title);
        // Expected row i is looked up at screen row i + 1.
        for (std::size_t i = 0; i < c.Rows.size(); ++i)
            EXPECT_EQ(TrimRight(ScreenRow(static_cast<int>(i) + 1)), c.Rows[i]) << c.Title;
        // The row after the text must be blank, so nothing from the next section or from the
        // previous case may show there.
        EXPECT_EQ(TrimRight(ScreenRow(static_cast<int>(c.Rows.size()) + 1)), "") << c.Title;
        // Four matches the keys queued above: three that are passed over and the Enter that closes
        // the viewer.
        EXPECT_EQ(Dumps().size(), 4u) << c.Title;
    }
}

}  // namespace
