// cartix-import's table cells: widths in terminal cells, cut with "...".
#include <gtest/gtest.h>

#include <string>

#include "table.h"

namespace {

TEST(ImportTable, CellsAreCountedInTerminalCellsAndCutWithDots) {
    struct Case {
        const char* Text;
        std::size_t Width;
        bool KeepEnd;
        const char* Cell;
    } cases[] = {
        {"TETRIS", 8, false, "TETRIS  "},
        {"TETRIS ATTACK", 8, false, "TETRI..."},
        {"Pokémon", 7, false, "Pokémon"},  // two bytes, one cell
        {"Pokémon Gold", 8, false, "Pokém..."},
        {"ゼルダの伝説", 12, false, "ゼルダの伝説"},  // wide: two cells each
        {"ゼルダの伝説", 8, false, "ゼル... "},  // a wide character is not cut in half
        {"e\xCC\x81t\xC3\xA9", 4, false, "e\xCC\x81t\xC3\xA9 "},  // a combining accent takes no cell
        {"PUZZLE/FALLIN~1/TETRIS~1.ZIP", 16, true, ".../TETRIS~1.ZIP"},
        {"ゼルダ/ZELDA.ZIP", 17, true, "ゼルダ/ZELDA.ZIP "},
        {"MBC7+SENSOR+RUMBLE+RAM+BATTERY", 23, false, "MBC7+SENSOR+RUMBLE+R..."},
    };
    for (const Case& c : cases) EXPECT_EQ(FitCell(c.Text, c.Width, c.KeepEnd), c.Cell) << c.Text;
    EXPECT_EQ(DisplayWidth("ゼルダ/Zelda"), 12u);
}

}  // namespace
