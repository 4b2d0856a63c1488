// The terminal player's pure parts: fitting and scaling the picture, the
// cells it writes, key decoding and the hold model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heldkeys.h"
#include "picture.h"

TEST(PlayerPicture, FitsTheLargestPictureThatKeepsItsShape) {
    struct Case {
        int Columns, Rows;
        PictureFit Want;
    } cases[] = {
        {170, 80, {160, 72, 144, 5, 3, false}},  // full size, centred
        {160, 73, {160, 72, 144, 0, 0, false}},  // full size exactly, with the status line
        {160, 72, {157, 71, 142, 1, 0, false}},  // one row short: scaled
        {80, 25, {53, 24, 48, 13, 0, false}},   {40, 19, {40, 18, 36, 0, 0, false}},  // the smallest
        {39, 19, {0, 0, 0, 0, 0, true}},        {40, 18, {0, 0, 0, 0, 0, true}},
    };
    for (const Case& c : cases) {
        PictureFit fit = FitPicture(c.Columns, c.Rows);
        EXPECT_EQ(fit.TooSmall, c.Want.TooSmall) << c.Columns << "x" << c.Rows;
        if (fit.TooSmall) continue;
        EXPECT_EQ(fit.Columns, c.Want.Columns) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(fit.Rows, c.Want.Rows) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(fit.PixelRows, c.Want.PixelRows) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(fit.Left, c.Want.Left) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(fit.Top, c.Want.Top) << c.Columns << "x" << c.Rows;
    }
}

TEST(PlayerPicture, ScaledPixelsAreTheAverageOfTheirBlock) {
    // A checkerboard of black and white pixels, colour order 0x00BBGGRR,
    // with one red column at x = 0.
    std::vector<std::uint32_t> pixels(256 * 144);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 160; ++x) pixels[y * 256 + x] = x < 4 ? 0x0000FF : ((x + y) % 2 ? 0xFFFFFF : 0);
    std::vector<Cell> cells;
    PictureFit quarter = FitPicture(40, 19);
    FrameToCells(pixels.data(), 256, quarter, cells);
    ASSERT_EQ(cells.size(), 40u * 18);
    EXPECT_EQ(cells[0].Upper, 0xFF0000u);  // red, now as 0x00RRGGBB
    EXPECT_EQ(cells[1].Upper, 0x7F7F7Fu);
    EXPECT_EQ(cells[1].Lower, 0x7F7F7Fu);
    PictureFit full = FitPicture(160, 73);
    FrameToCells(pixels.data(), 256, full, cells);
    EXPECT_EQ(cells[4].Upper, 0u);
    EXPECT_EQ(cells[4].Lower, 0xFFFFFFu);
}

TEST(PlayerPicture, NearestXtermColour) {
    struct Case {
        std::uint32_t Rgb;
        int Index;
    } cases[] = {{0x000000, 16}, {0xFFFFFF, 231}, {0xFF0000, 196}, {0x00FF00, 46},
                 {0x0000FF, 21}, {0x808080, 244}, {0x5F87AF, 67},  {0x0A0A0A, 232}};
    for (const Case& c : cases) EXPECT_EQ(NearestXtermColour(c.Rgb), c.Index) << std::hex << c.Rgb;
}

TEST(PlayerPicture, OnlyChangedCellsAreWritten) {
    PictureFit fit = FitPicture(40, 19);
    std::vector<Cell> cells(40 * 18, Cell{0x112233, 0x445566}), shown;
    std::string first;
    AppendChangedCells(cells, shown, fit, true, first);
    // Every cell once, the colours set once for the run of equal cells.
    std::size_t blocks = 0;
    for (std::size_t at = first.find("\xE2\x96\x80"); at != std::string::npos; at = first.find("\xE2\x96\x80", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, cells.size());
    EXPECT_NE(first.find("\x1b[38;2;17;34;51m\x1b[48;2;68;85;102m"), std::string::npos);
    std::string again;
    AppendChangedCells(cells, shown, fit, true, again);
    EXPECT_EQ(again, "");
    cells[41] = {0xFFFFFF, 0x000000};  // row 2, column 2 of the screen
    std::string one;
    AppendChangedCells(cells, shown, fit, false, one);
    EXPECT_EQ(one, "\x1b[2;2H\x1b[38;5;231m\x1b[48;5;16m\xE2\x96\x80\x1b[0m");
}

TEST(PlayerKeys, DecodesTerminalBytes) {
    struct Case {
        std::string Bytes;
        bool Complete;
        std::size_t Used;
        KeyAction Action;
        int Button;
    } cases[] = {
        {"x", false, 1, KeyAction::Press, ButtonA},
        {"Z", false, 1, KeyAction::Press, ButtonB},
        {"\r", false, 1, KeyAction::Press, ButtonStart},
        {"\x7f", false, 1, KeyAction::Press, ButtonSelect},
        {"q", false, 1, KeyAction::None, -1},
        {"\x03", false, 1, KeyAction::Quit, -1},
        {"\x1a", false, 1, KeyAction::Suspend, -1},
        {"\x1b[A", false, 3, KeyAction::Press, ButtonUp},
        {"\x1bOB", false, 3, KeyAction::Press, ButtonDown},
        {"\x1b[Cx", false, 3, KeyAction::Press, ButtonRight},
        {"\x1b", false, 0, KeyAction::None, -1},  // perhaps the start of a sequence
        {"\x1b", true, 1, KeyAction::Quit, -1},  // nothing followed: Esc
        {"\x1b[1;", false, 0, KeyAction::None, -1},
        {"\x1bx", false, 1, KeyAction::Quit, -1},
        // The kitty keyboard protocol: key;modifiers:event u, and cursor keys.
        {"\x1b[120u", false, 6, KeyAction::Press, ButtonA},
        {"\x1b[120;1:2u", false, 10, KeyAction::Repeat, ButtonA},
        {"\x1b[120;1:3u", false, 10, KeyAction::Release, ButtonA},
        {"\x1b[13u", false, 5, KeyAction::Press, ButtonStart},
        {"\x1b[1;1:3D", false, 8, KeyAction::Release, ButtonLeft},
        {"\x1b[27u", false, 5, KeyAction::Quit, -1},
        {"\x1b[27;1:3u", false, 9, KeyAction::None, -1},  // Esc's release quits nothing more
        {"\x1b[99;5u", false, 7, KeyAction::Quit, -1},  // Ctrl-C
        {"\x1b[122;5u", false, 8, KeyAction::Suspend, -1},  // Ctrl-Z
        {"\x1b[?11u", false, 6, KeyAction::None, -1},  // a query's answer is no key
        {"\x1b[99999999999999u", false, 17, KeyAction::None, -1},
    };
    for (const Case& c : cases) {
        KeyEvent event;
        EXPECT_EQ(DecodeKey(c.Bytes.data(), c.Bytes.size(), c.Complete, event), c.Used)
            << testing::PrintToString(c.Bytes);
        EXPECT_EQ(event.Action, c.Action) << testing::PrintToString(c.Bytes);
        EXPECT_EQ(event.Button, c.Button) << testing::PrintToString(c.Bytes);
    }
    EXPECT_EQ(KittyQueryReply("\x1b[?11u\x1b[?62c", 13), 6u);
    EXPECT_EQ(KittyQueryReply("\x1b[?62c", 6), 0u);
}

TEST(PlayerKeys, WithoutReleasesAHeldKeyBridgesTheRepeatDelayAndEndsSoonAfter) {
    HeldKeys keys;
    KeyEvent press{KeyAction::Press, ButtonA};
    NoteKey(keys, press, 10.0);
    EXPECT_EQ(HeldMask(keys, 10.6), 1u);  // within the auto-repeat delay
    EXPECT_EQ(HeldMask(keys, 10.66), 0u);  // a single tap ends
    // Held: repeats from 0.6 s on, 30 a second, with no gap in between.
    NoteKey(keys, press, 20.0);
    double t = 20.6;
    for (; t < 22.0; t += 1.0 / 30) {
        NoteKey(keys, press, t);
        EXPECT_EQ(HeldMask(keys, t + 1.0 / 30 - 0.001), 1u) << t;
    }
    double last = t - 1.0 / 30;
    EXPECT_EQ(HeldMask(keys, last + 0.119), 1u);
    EXPECT_EQ(HeldMask(keys, last + 0.121), 0u);
}

TEST(PlayerKeys, WithReleasesAKeyIsDownUntilItsRelease) {
    HeldKeys keys;
    keys.Releases = true;
    NoteKey(keys, {KeyAction::Press, ButtonLeft}, 0);
    NoteKey(keys, {KeyAction::Press, ButtonA}, 0);
    EXPECT_EQ(HeldMask(keys, 100), (1u << ButtonLeft) | (1u << ButtonA));
    NoteKey(keys, {KeyAction::Release, ButtonA}, 100);
    EXPECT_EQ(HeldMask(keys, 100), 1u << ButtonLeft);
}
