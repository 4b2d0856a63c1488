// The terminal picture in a rectangle of the screen, as a pane beside other
// text shows it: the fit, and the cells written only inside the rectangle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "picture.h"

TEST(PicturePane, FitsTheLargestPictureInTheRectangleCentred) {
    struct Case {
        int Left, Top, Columns, Rows;
        PictureFit Want;
    } cases[] = {
        {90, 0, 80, 80, {80, 36, 72, 90, 22, false}},  // beside the browser in 170x80
        {80, 0, 90, 25, {55, 25, 50, 97, 0, false}},  // beside it in 170x25: the height decides
        {0, 25, 80, 20, {44, 20, 40, 18, 25, false}},  // below it in 80x45
        {0, 0, 200, 100, {160, 72, 144, 20, 14, false}},  // never more than a cell a pixel
        {5, 5, 40, 17, {37, 17, 34, 6, 5, false}},  // smaller than the player allows
        {0, 0, 2, 1, {2, 1, 1, 0, 0, false}},  // one pixel row: the cell's lower half repeats it
        {0, 0, 1, 10, {}},  // not a pixel row
        {0, 0, 10, 0, {}},
        {0, 0, -4, 30, {}},
    };
    for (const Case& c : cases) {
        PictureFit fit = FitPictureIn(c.Left, c.Top, c.Columns, c.Rows);
        std::string at = std::to_string(c.Columns) + "x" + std::to_string(c.Rows);
        EXPECT_EQ(fit.TooSmall, c.Want.TooSmall) << at;
        if (fit.TooSmall) continue;
        EXPECT_EQ(fit.Columns, c.Want.Columns) << at;
        EXPECT_EQ(fit.Rows, c.Want.Rows) << at;
        EXPECT_EQ(fit.PixelRows, c.Want.PixelRows) << at;
        EXPECT_EQ(fit.Left, c.Want.Left) << at;
        EXPECT_EQ(fit.Top, c.Want.Top) << at;
    }
}

TEST(PicturePane, CellsAreWrittenInsideTheRectangleOnly) {
    // A 160-pixel-wide frame: the left half black, the right half white.
    std::vector<std::uint32_t> pixels(160 * 144);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 160 < 80 ? 0 : 0xFFFFFF;
    PictureFit fit = FitPictureIn(100, 30, 40, 20);
    ASSERT_FALSE(fit.TooSmall);
    std::vector<Cell> cells, shown;
    FrameToCells(pixels.data(), 160, fit, cells);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(fit.Columns * fit.Rows));
    EXPECT_EQ(cells[0], (Cell{0, 0}));
    EXPECT_EQ(cells[fit.Columns - 1], (Cell{0xFFFFFF, 0xFFFFFF}));
    std::string out;
    AppendChangedCells(cells, shown, fit, true, out);
    // Every cursor move lands inside the rectangle (1-based in the sequence).
    int moves = 0;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        int row = 0, column = 0;
        char end = 0;
        if (std::sscanf(out.c_str() + at, "\x1b[%d;%d%c", &row, &column, &end) != 3 || end != 'H') continue;
        ++moves;
        EXPECT_GE(row - 1, 30);
        EXPECT_LT(row - 1, 30 + 20);
        EXPECT_GE(column - 1, 100);
        EXPECT_LT(column - 1, 100 + 40);
    }
    EXPECT_EQ(moves, fit.Rows);  // one a row: each row is one run of cells
    EXPECT_EQ(out.substr(0, 9), "\x1b[32;101H");
}
