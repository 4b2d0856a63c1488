// The browser's main screen, cell for cell against its layout.
#include <string>

#include "browser/screen.h"
#include "support/unit.h"
#include "textui/boxes.h"

namespace {
// Draws the browser's main screen and compares glyphs and colours cell by cell. Draw sets a known
// Config first, because the command line and the path on the screen come from it, and the Expect
// helpers then read the result back through ScreenRow and ScreenAttr. Columns and rows count from
// 1. An attribute holds the text colour in its low four bits and the background above them, so
// 0x7E is colour 14 on background 7.
class BrowserScreen : public DosTest {
protected:
    void Draw() {
        // These values return in the option text: sound 1, video 1, stereo normal for type 2, and
        // volume 15.
        Config.SoundOn = true;
        Config.VideoMode = 1;
        Config.StereoType = 2;
        Config.Volume = 15;
        Config.EmulatorPath = "C:\\UTIL\\VGB-DOS.EXE";
        DrawBrowser(Config);
    }
    // `text` from (column, row) on, every cell in `attr`.
    void ExpectCells(int column, int row, const std::string& text, std::uint8_t attr) {
        EXPECT_EQ(ScreenRow(row).substr(column - 1, text.size()), text) << "row " << row << " col " << column;
        for (std::size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(ScreenAttr(column + static_cast<int>(i), row), attr)
                << "row " << row << " col " << column + static_cast<int>(i);
    }
    void ExpectAttrs(int x1, int y1, int x2, int y2, std::uint8_t attr) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) EXPECT_EQ(ScreenAttr(x, y), attr) << "col " << x << " row " << y;
    }
    // A double frame with its vertical edges in columns x1 and x2.
    void ExpectFrame(int x1, int y1, int x2, int y2, std::uint8_t attr) {
        // The rule leaves out both corners: columns 1 and 26 leave 24 cells.
        std::string rule(static_cast<std::size_t>(x2 - x1 - 1), '\xCD');
        ExpectCells(x1, y1, "\xC9" + rule + "\xBB", attr);
        ExpectCells(x1, y2, "\xC8" + rule + "\xBC", attr);
        // The corner rows are done, so just the two edges are checked here; the inside is left to
        // the caller.
        for (int y = y1 + 1; y < y2; ++y) {
            ExpectCells(x1, y, "\xBA", attr);
            ExpectCells(x2, y, "\xBA", attr);
        }
    }
};
}  // namespace

TEST_F(BrowserScreen, FramesFillsAndShadowsFollowTheLayout) {
    Draw();
    ExpectFrame(1, 2, 26, 19, 0x7E);
    ExpectFrame(28, 2, 45, 7, 0x71);
    ExpectFrame(47, 2, 77, 7, 0x74);
    ExpectFrame(31, 9, 63, 11, 0x71);
    ExpectFrame(32, 12, 61, 14, 0x10);
    ExpectFrame(32, 15, 61, 19, 0x3F);
    // The command-line box's top edge carries its caption in columns 30 to 52.
    ExpectCells(2, 20, "\xC9" + std::string(27, '\xCD'), 0x7C);
    // The box spans columns 2 to 75. Its top is one corner and 27 cells up to column 29, 23
    // caption cells, then 22 cells and the other corner.
    ExpectCells(53, 20, std::string(22, '\xCD') + "\xBB", 0x7C);
    ExpectCells(2, 21, "\xBA", 0x7C);
    ExpectCells(2, 22, "\xC8" + std::string(72, '\xCD') + "\xBC", 0x7C);
    ExpectCells(2, 23, "\xC9", 0x74);
    ExpectCells(75, 25, "\xBC", 0x74);
    // Background: blanks on light grey, the list box's inside included.
    ExpectCells(1, 1, std::string(80, ' '), 0x7E);
    ExpectAttrs(2, 3, 25, 18, 0x7E);
    // Offset 1 is column 2, so this covers the 24 cells between the list box's edges.
    EXPECT_EQ(ScreenRow(10).substr(1, 24), std::string(24, ' '));
    ExpectAttrs(27, 9, 27, 19, 0x7E);
    // Type box and button panel insides, one column wider than their frames.
    ExpectAttrs(31, 13, 31, 13, 0x10);
    ExpectAttrs(62, 13, 62, 13, 0x10);
    ExpectAttrs(31, 16, 33, 17, 0x3F);
    ExpectAttrs(62, 16, 62, 19, 0x3F);
    // The shadows that stay visible, and their neighbours that are not.
    ExpectAttrs(28, 8, 29, 19, 0x08);
    ExpectAttrs(29, 8, 80, 8, 0x08);
    ExpectAttrs(79, 3, 80, 8, 0x08);
    ExpectAttrs(65, 10, 66, 12, 0x08);
    ExpectAttrs(63, 12, 64, 12, 0x08);
    ExpectAttrs(63, 13, 64, 19, 0x08);
    ExpectAttrs(77, 21, 78, 25, 0x08);
    // From here on the cells next to the shadows must still have the background colour, which
    // catches a shadow that is too wide or too long.
    ExpectAttrs(30, 12, 30, 19, 0x7E);
    ExpectAttrs(65, 13, 80, 19, 0x7E);
    ExpectAttrs(67, 9, 80, 12, 0x7E);
    ExpectAttrs(79, 9, 80, 25, 0x7E);
    ExpectAttrs(77, 20, 78, 20, 0x7E);
    // A fill reaches one column beyond its frame on both sides. Where two fills meet, the box on
    // the right wins: column 46 has the menu's 0x74 and column 27 the title's 0x71.
    EXPECT_EQ(ScreenAttr(78, 2), 0x74);
    EXPECT_EQ(ScreenAttr(79, 2), 0x7E);
    EXPECT_EQ(ScreenAttr(46, 2), 0x74);
    EXPECT_EQ(ScreenAttr(27, 2), 0x71);
    // The colour left behind is part of the result, since later writes start from it.
    EXPECT_EQ(TextAttribute(), 0x70);
}

TEST_F(BrowserScreen, TextsMenuAndButtons) {
    Draw();
    // Title block: a black panel of four 16-character lines.
    ExpectCells(29, 3, "Cartix ", 0x0F);
    ExpectCells(36, 3, "v1.0     ", 0x04);
    for (int row = 3; row <= 6; ++row) {
        // The shift drops the text colour, so just the black background is tested, whatever colour
        // the words have.
        for (int x = 29; x <= 44; ++x) EXPECT_EQ(ScreenAttr(x, row) >> 4, 0) << x << "," << row;
        EXPECT_EQ(ScreenAttr(28, row), 0x71) << row;
        EXPECT_EQ(ScreenAttr(45, row), 0x71) << row;
    }
    ExpectCells(29, 6, std::string(6, ' ') + "team" + std::string(6, ' '), 0x0F);
    for (int row = 3; row <= 6; ++row)
        for (char c : ScreenRow(row).substr(28, 16)) EXPECT_TRUE(c >= ' ' && c < 127) << row;

    const char* keys[4] = {"1 ", "C ", "G ", "L "};
    const char* texts[4] = {"- Change .EXE path", "- Look @ cart Cheats", "- Run cart w/ Genie Codes",
                            "- Create txt file listing"};
    // Menu line i stands on row 3 + i, with two cells for the key and the text from column 51.
    for (int i = 0; i < 4; ++i) {
        ExpectCells(49, 3 + i, keys[i], 0x7F);
        ExpectCells(51, 3 + i, texts[i], 0x78);
    }

    ExpectCells(30, 20, "Current Command Line = ", 0x79);
    std::string options = "-sound 1 -verbose 0 -video 1 -stereo normal -volume 15";
    ExpectCells(3, 21, options, 0x74);
    // The options take 54 of the 72 cells inside the frame; the other 18 are blank in another
    // colour and end at column 74.
    ExpectCells(3 + static_cast<int>(options.size()), 21, std::string(72 - options.size(), ' '), 0x70);
    ExpectCells(75, 21, "\xBA", 0x7C);
    ExpectCells(4, 24, "Current .EXE path = ", 0x70);
    ExpectCells(24, 24, "C:\\UTIL\\VGB-DOS.EXE", 0x74);

    ExpectCells(34, 16, "  UP  ", 0x70);
    ExpectCells(41, 16, " DOWN ", 0x70);
    ExpectCells(34, 18, " PGUP ", 0x70);
    ExpectCells(41, 18, " PGDN ", 0x70);
    ExpectCells(48, 16, " C ", 0x70);
    ExpectCells(52, 16, " G ", 0x70);
    ExpectCells(56, 16, " L ", 0x70);
    ExpectCells(48, 18, " 1 ", 0x70);
    ExpectCells(52, 18, "  RUN  ", 0x70);
    ExpectCells(60, 16, "E", 0x70);
    ExpectCells(60, 17, "S", 0x70);
    ExpectCells(60, 18, "C", 0x70);
    // The gaps between the buttons must keep the panel's colour, so a button one cell too wide is
    // caught.
    EXPECT_EQ(ScreenAttr(40, 16), 0x3F);
    EXPECT_EQ(ScreenAttr(59, 17), 0x3F);
}

// Both the letters and their background have to go, which shows that the drawing does not depend
// on a cleared screen.
TEST_F(BrowserScreen, DrawsOverAnyEarlierScreen) {
    TextBackground(4);
    for (int row = 1; row <= 24; ++row) WriteAt(1, row, std::string(80, 'x'));
    Draw();
    for (int row : {3, 10, 18}) ExpectCells(2, row, std::string(24, ' '), 0x7E);
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    // Offset 27 is column 28: row 8 holds nothing but shadow and background there.
    EXPECT_EQ(ScreenRow(8).substr(27, 53), std::string(53, ' '));
}

// With the sound off, the stereo and volume options are left out. The 28 characters end at column
// 30, and 44 blanks fill the row up to column 74.
TEST_F(BrowserScreen, SoundOffOptionsAndALongPath) {
    Config.SoundOn = false;
    Config.VideoMode = 1;
    // Three characters and 57 letters make 60. Columns 24 to 80 take 57 of them, and the last
    // three wrap to the start of row 25.
    std::string path = "C:\\" + std::string(57, 'P');
    Config.EmulatorPath = path;
    DrawBrowser(Config);
    ExpectCells(3, 21, "-sound 0 -verbose 0 -video 1", 0x74);
    ExpectCells(31, 21, std::string(44, ' '), 0x70);
    // Written in full from column 24, over the frame and the shadow columns.
    ExpectCells(24, 24, path.substr(0, 57), 0x74);
    ExpectCells(1, 25, path.substr(57), 0x74);
}
