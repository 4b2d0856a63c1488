// cartix-import's rules: 8.3 stems made from long names, and telling a
// Game Boy image by its header.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cartcheck.h"
#include "shortnames.h"
#include "support/cartimage.h"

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

TEST(ImportHeaderCheck, TheLogoAndTheHeaderChecksumDecide) {
    std::string image = MakeCartImage("TETRIS", 0);
    EXPECT_EQ(CheckCartHeader(image), HeaderOk);
    EXPECT_EQ(CheckCartHeader(image.substr(0, 0x14F)), HeaderTooShort);
    std::string noLogo = image;
    noLogo[0x110] ^= 1;
    EXPECT_EQ(CheckCartHeader(noLogo), HeaderNoLogo);
    std::string badSum = image;
    badSum[0x14D] ^= 1;
    EXPECT_EQ(CheckCartHeader(badSum), HeaderBadChecksum);
    // The global checksum at 0x14E is not the boot ROM's business.
    std::string badGlobal = image;
    badGlobal[0x14E] ^= 1;
    EXPECT_EQ(CheckCartHeader(badGlobal), HeaderOk);
}

TEST(ImportHeaderCheck, TheTitleDropsTheColourFlagAndControlBytes) {
    std::string image = MakeCartImage("POKEMON YELLOW", 3);
    EXPECT_EQ(TitleLongName(image), "POKEMON YELLOW");
    image[0x143] = static_cast<char>(0x80);
    EXPECT_EQ(TitleLongName(image), "POKEMON YELLOW");
    image[0x134 + 3] = '\x1B';
    EXPECT_EQ(TitleLongName(image), "POK MON YELLOW");
}

}  // namespace
