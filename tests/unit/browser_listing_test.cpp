// The cart listing file and the thousands separators of its total.
#include <string>

#include "browser/listing.h"
#include "browser_fixture.h"
#include "platform/dos.h"

namespace {
// The listing's box characters written as UTF-8 here, as code page 437 in
// the file.
std::string Cp437(const std::string& utf8) {
    // Each glyph takes three bytes in UTF-8 and none is the beginning of another, so the order of
    // the table does not matter.
    static const std::pair<const char*, char> glyphs[] = {
        {"─", '\xC4'}, {"│", '\xB3'}, {"┬", '\xC2'}, {"┴", '\xC1'}, {"┼", '\xC5'}, {"├", '\xC3'},
        {"┤", '\xB4'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'},
    };
    std::string out;
    // The header has no increment because the step varies: a matched glyph moves i by its three
    // bytes, anything else by one.
    for (std::size_t i = 0; i < utf8.size();) {
        bool matched = false;
        for (const auto& [glyph, byte] : glyphs) {
            std::string g(glyph);
            // compare cuts the length at the end of the string, so a tail shorter than a glyph is
            // simply unequal.
            if (utf8.compare(i, g.size(), g) == 0) {
                out += byte;
                i += g.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += utf8[i++];
    }
    return out;
}

// Ends every line with CR LF, the last one too, so a listing without its final line break fails
// the comparison.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) out += Cp437(line) + "\r\n";
    return out;
}

// The cells are 14, 20 and 9 wide inside. A row puts one blank before each text, which leaves 19
// for the description.
const std::string Head[] = {
    "",
    "",
    "┌──────────────┬────────────────────┬─────────┐",
    "│ Name         │ Description        │ Size    │",
    "├──────────────┼────────────────────┼─────────┤",
};
// The foot is wider than the table: 49 cells between its edges against 45, so the old right edge
// becomes a joint and the new one lies four cells further out.
const std::string Foot = "├──────────────┴────────────────────┴─────────┴───┐";
const std::string Bottom = "└─────────────────────────────────────────────────┘";
const std::string Note = "Please do not modify any of the seperator characters. (─,┼,│,etc)";

class BrowserListing : public BrowserTest {};
}  // namespace

// The number is first padded to 11 cells and each comma then adds one: 0 takes 11 cells, 1,000
// takes 12 and 2,147,483,647 takes 14.
TEST(ThousandsText, GroupsAndPads) {
    struct Case {
        std::int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {0, "          0"},
        {999, "        999"},
        {1000, "       1,000"},
        {5000, "       5,000"},
        {131072, "     131,072"},
        {100000, "     100,000"},
        {2147483647, " 2,147,483,647"},
        {-5, "         -5"},
        // A minus sign is never followed by a comma.
        {-123, "       -123"},
        {-4096, "      -4,096"},
        {-999999, "    -999,999"},
        {-2147483647 - 1, "-2,147,483,648"},
    };
    // The number is streamed so that a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(ThousandsText(c.number).Str(), c.text) << c.number;
}

// The sizes add up to 32768 + 131072 = 163840, which appears grouped but without the leading
// blanks of ThousandsText.
TEST_F(BrowserListing, TwoCartsByteForByte) {
    Tree.Write('C', "COMMAND.COM", "");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    AddCart("ZELDA.ZIP", "131072", "ZELDA");
    MakeListing();
    std::string expected =
        Lines({Head[0], Head[1], Head[2], Head[3], Head[4], "│ TETRIS.ZIP   │ TETRIS             │ 32768   │",
               "│ ZELDA.ZIP    │ ZELDA              │ 131072  │", Foot,
               "│ Carts found:  2.   Disk Space used:163,840      │", Bottom, "", Note});
    EXPECT_EQ(Tree.Read('C', "FileList.Txt"), expected);
}

TEST_F(BrowserListing, SmallTotalsUntrimmedTitlesAndAReplacedFile) {
    // The old file is longer than the new one, so any part not cut off would show up as x after
    // the note.
    Tree.Write('C', "FileList.Txt", std::string(5000, 'x'));
    AddCart("TINY.ZIP", "512", "  SPACED");
    // The title has exactly 19 characters and touches the right edge of its cell, while the
    // leading blanks of the title above are kept.
    AddCart("FULL.ZIP", "0", "NINETEEN CHARACTERS");
    MakeListing();
    std::string expected =
        Lines({Head[0], Head[1], Head[2], Head[3], Head[4], "│ TINY.ZIP     │   SPACED           │ 512     │",
               "│ FULL.ZIP     │ NINETEEN CHARACTERS│ 0       │", Foot,
               "│ Carts found:  2.   Disk Space used:512          │", Bottom, "", Note});
    EXPECT_EQ(Tree.Read('C', "FileList.Txt"), expected);
}

// With no entries the foot follows the head directly, and the totals line still appears with two
// zeros.
TEST_F(BrowserListing, EmptyCatalogueWithNoDrives) {
    MakeListing();
    std::string expected = Lines({Head[0], Head[1], Head[2], Head[3], Head[4], Foot,
                                  "│ Carts found:  0.   Disk Space used:0            │", Bottom, "", Note});
    EXPECT_EQ(Tree.Read('C', "FileList.Txt"), expected);
}

// Three drives hold a file but the catalogue has two entries, fewer than the drives, so no listing
// may appear.
TEST_F(BrowserListing, FewerEntriesThanDrivesWritesNothing) {
    for (char letter : {'D', 'E'}) {
        Tree.AddDrive(letter);
        Tree.Write(letter, "FILE.TXT", "x");
    }
    Tree.Write('C', "COMMAND.COM", "");
    StartOn("");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    AddCart("ZELDA.ZIP", "131072", "ZELDA");
    MakeListing();
    EXPECT_FALSE(Tree.Exists('C', "FileList.Txt"));
}

// The two drive rows count towards the 3 carts found, but they get no line and add nothing to the
// space: 3 entries less 2 drives leave one cart row.
TEST_F(BrowserListing, CdromListingGoesToDriveCAndCountsTheDrives) {
    Tree.AddDrive('D', true);
    Tree.Write('D', "GAMES/TETRIS.GB", "x");
    Tree.Write('C', "COMMAND.COM", "");
    StartOn("");
    ASSERT_EQ(ChDir("D:\\GAMES"), DosOk);
    State.CdromMode = true;
    AddCart("TETRIS.GB", "32768", "TETRIS");
    AddDrive('C');
    AddDrive('D');
    MakeListing();
    std::string expected =
        Lines({Head[0], Head[1], Head[2], Head[3], Head[4], "│ TETRIS.GB    │ TETRIS             │ 32768   │", Foot,
               "│ Carts found:  3.   Disk Space used:32,768       │", Bottom, "", Note});
    // DOS cuts the name to eight characters before the dot.
    EXPECT_EQ(Tree.List('C'), (std::vector<std::string>{"COMMAND.COM", "FilesLis.Txt"}));
    EXPECT_EQ(Tree.Read('C', "FilesLis.Txt"), expected);
    EXPECT_FALSE(Tree.Exists('D', "GAMES/FileList.Txt"));
}

// The count is padded to three cells. A fourth digit pushes the right edge out by one, to 50 cells
// inside against 49 in the frame.
TEST_F(BrowserListing, ManyEntriesWidenTheTotalsLine) {
    for (int i = 0; i < 1000; ++i) AddCart("C" + std::to_string(i) + ".ZIP", "1", "T");
    MakeListing();
    std::string text = Tree.Read('C', "FileList.Txt");
    EXPECT_NE(text.find(Cp437("│ Carts found:1000.   Disk Space used:1,000        │\r\n")), std::string::npos);
}
