// Masked line input: the template's positions, the fill character,
// Backspace, and the end condition.
#include <gtest/gtest.h>

#include <string>

#include "genie/masked.h"
#include "genie_fixture.h"

namespace {

const char* const CodeTemplate = "|||-|||-|||";
const std::string Dot = "\u2219";  // character 249

class MaskedTest : public GenieTest {
protected:
    // Runs the field at column 5 of row 3 and gives what it returned.
    std::string Input(const std::string& keys, const char* templ) {
        Start(keys);
        GotoXY(5, 3);
        Text text;
        MaskedInput(text, templ, static_cast<char>(249));
        return text.Str();
    }
};

TEST_F(MaskedTest, TypedDigitsAndTheHyphensTheRoutinePutsIn) {
    EXPECT_EQ(Input("1a2<Snap><BS><Snap>3456789<Enter>", CodeTemplate), "1A3-456-789");
    auto dumps = Dumps();
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps[0].Cells(3, 5, 11), Dot + Dot + Dot + "-" + Dot + Dot + Dot + "-" + Dot + Dot + Dot);
    EXPECT_EQ(dumps[0].CursorX, 5);
    // After 1, a and 2: the cursor is past the hyphen, on the fifth position.
    EXPECT_EQ(Snap(dumps, 1).Cells(3, 5, 5), "1A2-" + Dot);
    EXPECT_EQ(Snap(dumps, 1).CursorX, 9);
    // One Backspace frees the third position, hyphen and digit together.
    EXPECT_EQ(Snap(dumps, 2).Cells(3, 5, 4), "1A" + Dot + "-");
    EXPECT_EQ(Snap(dumps, 2).CursorX, 7);
    EXPECT_EQ(Snap(dumps, 2).CursorY, 3);
    EXPECT_EQ(dumps.back().Beeps, 0);
}

TEST_F(MaskedTest, RefusedKeysAndEnterBeforeTheFieldIsFull) {
    EXPECT_EQ(Input("gx-<Enter>12345<Enter><Esc><Snap>6789zz<Enter>", CodeTemplate), "123-456-789");
    auto dumps = Dumps();
    ASSERT_FALSE(dumps.empty());
    const ScreenDump& snap = Snap(dumps, 1);
    EXPECT_EQ(snap.Cells(3, 5, 11), "123-45" + Dot + "-" + Dot + Dot + Dot);
    EXPECT_EQ(snap.Beeps, 0);
    // The field is full: the two z are dropped.
    EXPECT_EQ(TrimRight(ScreenRow(3)), "    123-456-789");
}

TEST_F(MaskedTest, FunctionKeysEnterLettersBackspaceFirstBeepsAndEscapeEndsAFullField) {
    // F7 to F10 are a zero and the scan codes 65 to 68: "A" to "D".
    EXPECT_EQ(Input("<BS><F7><F8><F9><F10>12<BS>3456<Esc>", CodeTemplate), "ABC-D13-456");
    EXPECT_EQ(Dumps().back().Beeps, 1);
}

TEST_F(MaskedTest, EveryKindOfTemplateCharacter) {
    // Leading fixed part "No.", a digit, a letter (the Left arrow's scan code
    // is "K"), a fixed blank, a free position that takes even Enter, a letter.
    EXPECT_EQ(Input("<Snap>x5<Left><Enter>bz<Enter>", "No.0A_ A"), "No.5K \rB");
    auto dumps = Dumps();
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps[0].Cells(3, 5, 8), "No." + Dot + Dot + "  " + Dot);
    EXPECT_EQ(dumps[0].CursorX, 8);
    // A typed line end stays inside the field.
    EXPECT_EQ(ScreenRow(3).substr(4, 8), std::string("No.5K  B"));
}

TEST_F(MaskedTest, BackspaceOnAFullFieldFreesItsLastPositionAndTheFixedOnesAfterIt) {
    EXPECT_EQ(Input("12<BS>3<Enter>", "00-"), "13-");
    EXPECT_EQ(Input("12<BS><BS><BS>3<BS>45<Enter>", "00-"), "45-");
    EXPECT_EQ(Dumps().back().Beeps, 1);
}

}  // namespace
