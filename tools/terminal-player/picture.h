// The terminal picture: the Game Boy's 160x144 pixels as cells of two pixels
// each (the upper half block), fitted to the terminal, written as the
// escape sequences for the cells that changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int ScreenWidth = 160;
inline constexpr int ScreenHeight = 144;
// The smallest terminal that still shows a picture: a quarter-size one and
// the status line.
inline constexpr int MinimumColumns = 40;
inline constexpr int MinimumRows = 19;

// Where the picture goes: Columns x Rows cells at (Left, Top) of the
// terminal, counted from 0, for a picture of Columns x PixelRows pixels.
// TooSmall when there is no room for it.
struct PictureFit {
    int Columns = 0, Rows = 0, PixelRows = 0, Left = 0, Top = 0;
    bool TooSmall = true;
};

// A cell's two colours, 0x00RRGGBB.
struct Cell {
    std::uint32_t Upper = 0, Lower = 0;
    bool operator==(const Cell&) const = default;
};

// The player's picture: the largest that fits a terminal of `columns` x
// `rows` with its shape kept and a row left below it for the status line;
// never larger than one cell per pixel column. TooSmall under the minimum.
PictureFit FitPicture(int columns, int rows);
// A picture in a rectangle of the terminal (a pane beside other text): the
// largest that fits `columns` x `rows` cells at (`left`, `top`) with its
// shape kept, centred in it, no row kept free. TooSmall only when not even a
// pixel column fits.
PictureFit FitPictureIn(int left, int top, int columns, int rows);

// The cells of a frame (pixels 0x00BBGGRR, `stride` pixels a row), each
// scaled pixel the average colour of the block of pixels it stands for.
void FrameToCells(const std::uint32_t* pixels, int stride, const PictureFit& fit, std::vector<Cell>& cells);

// The xterm 256-colour index nearest to an 0x00RRGGBB colour (from the
// colour cube and the grey ramp, 16 to 255).
int NearestXtermColour(std::uint32_t rgb);

// Appends the sequences that bring the cells `shown` (what the terminal has)
// to `cells`, and updates `shown`. An empty `shown` counts as nothing shown.
void AppendChangedCells(const std::vector<Cell>& cells, std::vector<Cell>& shown, const PictureFit& fit,
                        bool trueColour, std::string& out);
