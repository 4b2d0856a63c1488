// The catalogue build in quick mode: no listing and no wait, and one
// progress line in place of a line per cart.
#include <string>

#include "catalogue/build.h"
#include "progress/state.h"
#include "support/cartimage.h"
#include "support/unit.h"

namespace {
class QuickBuild : public DosTest {
protected:
    int RowsHolding(const std::string& text) const {
        int n = 0;
        for (int row = 1; row <= ScreenRows; ++row)
            if (ScreenRow(row).find(text) != std::string::npos) ++n;
        return n;
    }
};
}  // namespace

// On a CD-ROM the images are read where they lie; the progress line the
// pass leaves counts them, and nothing else of the build is on the screen.
TEST_F(QuickBuild, OneProgressLineCountsTheCarts) {
    Tree.AddDrive('D', true);
    Tree.Write('D', "GAMES/ALPHA.GB", MakeCartImage("ALPHA", 0));
    Tree.Write('D', "GAMES/BRAVO.GB", MakeCartImage("BRAVO", 1));
    Tree.Write('D', "GAMES/CHARLIE.GB", "no cart at all");
    StartOn("");
    State.QuickMode = true;
    ASSERT_EQ(ChDir("D:\\GAMES"), DosOk);
    BuildCatalogue();
    EXPECT_EQ(RowsHolding("Reading carts: 3 of 3"), 1);
    EXPECT_EQ(RowsHolding("Reading carts:"), 1);
    for (const char* shown : {"ALPHA.GB", "BRAVO.GB", "Adding cart", "numfiles-", "|TRUE"})
        EXPECT_EQ(RowsHolding(shown), 0) << shown;
}
