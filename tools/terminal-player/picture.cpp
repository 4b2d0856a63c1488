// Fitting, scaling and writing the terminal picture.
#include "picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Turns a frame of pixels into coloured half-block characters for a terminal, each cell showing
// two pixels, one above the other. A fit is chosen first, here leaving the last terminal row free;
// FrameToCells then averages the frame down to that size, and AppendChangedCells writes the cells
// that differ from those already shown. The same fit must go to both steps, and the shown cells
// must be kept from frame to frame, as they are the record of what the terminal displays.
PictureFit FitPicture(int columns, int rows) {
    if (columns < MinimumColumns || rows < MinimumRows) return PictureFit{};
    return FitPictureIn(0, 0, columns, rows - 1);
}

PictureFit FitPictureIn(int left, int top, int columns, int rows) {
    PictureFit fit;
    // Each cell is one pixel wide and two high, so a cell-sized scale keeps
    // the shape: width W needs 144*W/160 pixel rows, half as many cells.
    int width = std::clamp(columns, 0, ScreenWidth);
    int pixelRows = ScreenHeight * width / ScreenWidth;
    // Too tall, so the height decides instead: 80 columns by 23 rows first gives 72 pixel rows, or
    // 36 cells, then 46 pixel rows and a width of 160*46/144 = 51.
    if ((pixelRows + 1) / 2 > rows) {
        pixelRows = std::max(rows, 0) * 2;
        width = ScreenWidth * pixelRows / ScreenHeight;
    }
    if (width < 1 || pixelRows < 1) return fit;
    fit.Columns = width;
    fit.PixelRows = pixelRows;
    fit.Rows = (pixelRows + 1) / 2;
    // Centres the picture; an odd spare column ends up on the right.
    fit.Left = left + (columns - width) / 2;
    fit.Top = top + (rows - fit.Rows) / 2;
    fit.TooSmall = false;
    return fit;
}

namespace {
// 0x00BBGGRR as 0x00RRGGBB.
std::uint32_t Rgb(std::uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// The average of the source block [x0, x1) x [y0, y1), as 0x00RRGGBB.
std::uint32_t BlockAverage(const std::uint32_t* pixels, int stride, int x0, int x1, int y0, int y1) {
    // At full scale each block is a single pixel, so the summing is skipped.
    if (x1 - x0 == 1 && y1 - y0 == 1) return Rgb(pixels[y0 * stride + x0]);
    unsigned r = 0, g = 0, b = 0, n = 0;
    for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
            std::uint32_t p = pixels[sy * stride + sx];
            r += p & 0xFF;
            g += (p >> 8) & 0xFF;
            b += (p >> 16) & 0xFF;
            ++n;
        }
    return ((r / n) << 16) | ((g / n) << 8) | (b / n);
}

void AppendColour(std::string& out, bool foreground, std::uint32_t rgb, bool trueColour) {
    char text[32];
    if (trueColour)
        std::snprintf(text, sizeof text, "\x1b[%d;2;%u;%u;%um", foreground ? 38 : 48, (rgb >> 16) & 0xFF,
                      (rgb >> 8) & 0xFF, rgb & 0xFF);
    else std::snprintf(text, sizeof text, "\x1b[%d;5;%dm", foreground ? 38 : 48, NearestXtermColour(rgb));
    out += text;
}
}  // namespace

// The fit needs at least one column and one pixel row, since both are divisors below.
void FrameToCells(const std::uint32_t* pixels, int stride, const PictureFit& fit, std::vector<Cell>& cells) {
    cells.resize(static_cast<std::size_t>(fit.Columns) * fit.Rows);
    // The source columns and rows each scaled pixel stands for, worked out
    // once a frame; an odd last pixel row repeats.
    int xs[ScreenWidth + 1], ys[ScreenHeight + 2];
    // Entry x is a block's left edge and entry x + 1 its right, hence one extra entry. With 51
    // columns the edges run 0, 3, 6 and so on up to 160.
    for (int x = 0; x <= fit.Columns; ++x) xs[x] = x * ScreenWidth / fit.Columns;
    for (int y = 0; y <= fit.PixelRows; ++y) ys[y] = y * ScreenHeight / fit.PixelRows;
    auto span = [](const int* edges, int i, int& from, int& to) {
        from = edges[i];
        // A block is at least one pixel, or BlockAverage would divide by zero.
        to = std::max(from + 1, edges[i + 1]);
    };
    for (int row = 0; row < fit.Rows; ++row) {
        // With 45 pixel rows, row 22 has upper and lower both 44, so its halves match.
        int upper = row * 2, lower = std::min(row * 2 + 1, fit.PixelRows - 1);
        int uy0, uy1, ly0, ly1;
        span(ys, upper, uy0, uy1);
        span(ys, lower, ly0, ly1);
        for (int x = 0; x < fit.Columns; ++x) {
            int x0, x1;
            span(xs, x, x0, x1);
            cells[row * fit.Columns + x] = {BlockAverage(pixels, stride, x0, x1, uy0, uy1),
                                            BlockAverage(pixels, stride, x0, x1, ly0, ly1)};
        }
    }
}

int NearestXtermColour(std::uint32_t rgb) {
    static const int Levels[6] = {0, 95, 135, 175, 215, 255};
    int c[3] = {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF)};
    auto distance = [&](int r, int g, int b) {
        return (c[0] - r) * (c[0] - r) + (c[1] - g) * (c[1] - g) + (c[2] - b) * (c[2] - b);
    };
    int cube[3];
    // Squared distance adds up per channel, so the nearest level of each channel gives the nearest
    // cube colour.
    for (int i = 0; i < 3; ++i) {
        int best = 0;
        for (int l = 1; l < 6; ++l)
            if (std::abs(Levels[l] - c[i]) < std::abs(Levels[best] - c[i])) best = l;
        cube[i] = best;
    }
    // For example 0xFF8700 picks levels 5, 2 and 0, giving 16 + 180 + 12 = 208.
    int index = 16 + 36 * cube[0] + 6 * cube[1] + cube[2];
    int bestDistance = distance(Levels[cube[0]], Levels[cube[1]], Levels[cube[2]]);
    for (int grey = 0; grey < 24; ++grey) {
        int level = 8 + 10 * grey;
        int d = distance(level, level, level);
        // A grey must be strictly closer to replace the cube colour: 0x808080 is 147 from cube
        // level 135 but 0 from grey 12, giving 244.
        if (d < bestDistance) {
            bestDistance = d;
            index = 232 + grey;
        }
    }
    return index;
}

void AppendChangedCells(const std::vector<Cell>& cells, std::vector<Cell>& shown, const PictureFit& fit,
                        bool trueColour, std::string& out) {
    // Only the cell count is compared, so a caller that clears the screen or moves the picture
    // must empty shown to get a full redraw.
    bool fresh = shown.size() != cells.size();
    if (fresh) shown.assign(cells.size(), Cell{});
    // The terminal's cursor and colours after the last write: a run of
    // changed cells costs one move, and a colour is set only when it differs.
    int cursorRow = -1, cursorColumn = -1;
    bool coloursKnown = false;
    std::uint32_t foreground = 0, background = 0;
    for (int row = 0; row < fit.Rows; ++row)
        for (int x = 0; x < fit.Columns; ++x) {
            std::size_t i = static_cast<std::size_t>(row) * fit.Columns + x;
            // A fresh draw skips the comparison, as a cell equal to the default Cell would
            // otherwise not be written.
            if (!fresh && cells[i] == shown[i]) continue;
            if (cursorRow != row || cursorColumn != x) {
                char move[32];
                // Terminal positions count from 1, while the fit counts from 0.
                std::snprintf(move, sizeof move, "\x1b[%d;%dH", fit.Top + row + 1, fit.Left + x + 1);
                out += move;
            }
            if (!coloursKnown || foreground != cells[i].Upper) AppendColour(out, true, cells[i].Upper, trueColour);
            if (!coloursKnown || background != cells[i].Lower) AppendColour(out, false, cells[i].Lower, trueColour);
            coloursKnown = true;
            foreground = cells[i].Upper;
            background = cells[i].Lower;
            out += "\xE2\x96\x80";  // U+2580 upper half block
            // Recorded as if displayed, so out must reach the terminal before the next call's
            // changes.
            shown[i] = cells[i];
            cursorRow = row;
            cursorColumn = x + 1;
        }
    // Resets the colours so later text does not inherit them; with no changed cell, nothing is
    // appended.
    if (coloursKnown) out += "\x1b[0m";
}
