// cartix-import's 8.3 stems, made from long names as DOS makes short names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shortnames.h"

namespace {

struct StemCase {
    const char* LongName;
    std::set<std::string> Taken;
    const char* Stem;
};

TEST(ImportShortStem, MadeTheWayDosMakesShortNames) {
    const StemCase cases[] = {
        {"tetris", {}, "TETRIS"},  // already 8.3: kept, upper-cased
        {"Zelda_2", {"ZELDA_2"}, "ZELDA_~1"},  // 8.3 but taken
        {"Tetris (World) (Rev 1)", {}, "TETRIS~1"},  // blanks dropped, six kept
        {"Tetris (Europe)", {"TETRIS~1"}, "TETRIS~2"},
        {"Dr. Mario", {}, "DRMARI~1"},  // dots dropped
        {"a+b=c;[d]", {}, "A_B_C_~1"},  // forbidden characters
        {"Pokémon", {}, "POK_MO~1"},  // one "_" per character
        {"Pok\xE9mon", {}, "POK_MO~1"},  // a stray byte likewise
        {"CON", {}, "CON~1"},  // a device is no file name
        {"lpt1", {}, "LPT1~1"},
        {" . ", {}, "CART~1"},  // nothing left
        {"abcdefghij", {}, "ABCDEF~1"},
    };
    for (const StemCase& c : cases) EXPECT_EQ(ShortStem(c.LongName, c.Taken), c.Stem) << c.LongName;

    std::set<std::string> taken;
    for (int n = 1; n <= 9; ++n) taken.insert("TETRIS~" + std::to_string(n));
    EXPECT_EQ(ShortStem("Tetris (USA)", taken), "TETRI~10");  // the number takes room from the name
}

}  // namespace
