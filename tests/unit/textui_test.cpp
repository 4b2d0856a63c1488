// The colour-coded writer and the boxes, on the headless screen.
#include <string>

#include "support/unit.h"
#include "textui/boxes.h"
#include "textui/coded.h"

namespace {
class TextUi : public DosTest {};

struct CodedCase {
    const char* text;
    std::uint8_t before;  // attribute in force before the call
    const char* shown;  // glyphs written from (1, 1)
    std::uint8_t firstAttr;  // attribute of the first glyph shown
    std::uint8_t lastAttr;  // attribute of the last glyph shown
    std::uint8_t after;  // attribute left in force
};
}  // namespace

TEST_F(TextUi, WriteCodedAppliesItsCodes) {
    const CodedCase cases[] = {
        // |15 keeps the background that was set before.
        {"|15word", 0x17, "word", 0x1F, 0x1F, 0x1F},
        {"|05x", 0x7F, "x", 0x05, 0x05, 0x05},
        // |16 is no bright code: light grey background, brown text.
        {"|16x", 0x0F, "x", 0x76, 0x76, 0x76},
        // A letter as second character keeps the text colour.
        {"|1Ax", 0x0C, "x", 0x7C, 0x7C, 0x7C},
        {"|0Zx", 0x7C, "x", 0x0C, 0x0C, 0x0C},
        // Two bars and a digit form one code.
        {"||5x", 0x0F, "x", 0x75, 0x75, 0x75},
        {"   |140|09 - Silent", 0x07, "   0 - Silent", 0x07, 0x09, 0x09},
        // A code cut short by the end of the text has no effect.
        {"ab|", 0x1E, "ab", 0x1E, 0x1E, 0x1E},
        {"ab|0", 0x1E, "ab", 0x1E, 0x1E, 0x1E},
        // A whole code at the very end sets the colours for what follows.
        {"ab|14", 0x17, "ab", 0x17, 0x17, 0x1E},
        // The blink bit goes with a text colour, stays with a background.
        {"|1Bx", 0x81, "x", 0xF1, 0xF1, 0xF1},
        {"|10x", 0x81, "x", 0x0A, 0x0A, 0x0A},
    };
    for (const CodedCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetTextAttribute(0x07);
        ClearScreen();
        SetTextAttribute(c.before);
        WriteCoded(c.text);
        std::string shown = c.shown;
        EXPECT_EQ(ScreenRow(1).substr(0, shown.size() + 1), shown + " ");
        EXPECT_EQ(ScreenAttr(1, 1), c.firstAttr);
        EXPECT_EQ(ScreenAttr(static_cast<int>(shown.size()), 1), c.lastAttr);
        EXPECT_EQ(TextAttribute(), c.after);
        EXPECT_EQ(WhereX(), static_cast<int>(shown.size()) + 1);
    }
}

TEST_F(TextUi, WriteCodedLineEndsTheLineWithinTheCountedString) {
    GotoXY(5, 3);
    WriteCodedLine("");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 4);

    // 254 characters keep only the CR; 255 get no line break at all.
    GotoXY(1, 10);
    WriteCodedLine(std::string(254, 'a'));
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 13);  // 254 = 3 * 80 + 14: rows 10 to 13, then CR
    GotoXY(1, 20);
    WriteCodedLine(std::string(255, 'b'));
    EXPECT_EQ(WhereX(), 16);
    EXPECT_EQ(WhereY(), 23);
}

TEST_F(TextUi, DrawBoxFillsFramesAndShades) {
    WriteAt(12, 8, "shadowed");
    DrawBox(5, 3, 14, 7, 14, 9);  // background 9 counts as blue
    // Frame one column inside the rectangle, on its first and last rows.
    EXPECT_EQ(ScreenRow(3).substr(4, 10), " \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB ");
    EXPECT_EQ(ScreenRow(5).substr(4, 10), " \xBA      \xBA ");
    EXPECT_EQ(ScreenRow(7).substr(4, 10), " \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC ");
    for (int x = 5; x <= 14; ++x) EXPECT_EQ(ScreenAttr(x, 5), 0x1E) << x;
    // Shadow: row 8 from column 7 to 16, columns 15 and 16 from row 4; the
    // characters under it keep their shape.
    EXPECT_EQ(ScreenRow(8).substr(6, 10), "     shado");
    for (int x = 7; x <= 16; ++x) EXPECT_EQ(ScreenAttr(x, 8), 0x08) << x;
    EXPECT_EQ(ScreenAttr(17, 8), 0x07);
    EXPECT_EQ(ScreenAttr(6, 8), 0x07);
    for (int y = 4; y <= 8; ++y) {
        EXPECT_EQ(ScreenAttr(15, y), 0x08) << y;
        EXPECT_EQ(ScreenAttr(16, y), 0x08) << y;
    }
    EXPECT_EQ(ScreenAttr(15, 3), 0x07);
    EXPECT_EQ(ScreenAttr(17, 5), 0x07);
    // Colours and cursor left as the box's.
    EXPECT_EQ(TextAttribute(), 0x1E);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
}

TEST_F(TextUi, BoxFromColumnZeroClearsTheWholeScreen) {
    WriteAt(70, 24, "leftover");
    DrawBox(0, 2, 27, 19, 14, 15);  // 15 draws light grey, never white
    EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(ScreenAttr(75, 24), 0x7E);
    EXPECT_EQ(ScreenAttr(80, 1), 0x7E);
    EXPECT_EQ(ScreenRow(2).substr(0, 27), "\xC9" + std::string(24, '\xCD') + "\xBB ");
    EXPECT_EQ(ScreenAttr(28, 3), 0x08);
    EXPECT_EQ(ScreenAttr(29, 20), 0x08);
    EXPECT_EQ(ScreenAttr(1, 20), 0x7E);
}

TEST_F(TextUi, BoxOnTheLastRowsHasNoShadowRow) {
    DrawBox(1, 23, 76, 25, 4, 15);
    for (int y = 24; y <= 25; ++y) {
        EXPECT_EQ(ScreenAttr(77, y), 0x08) << y;
        EXPECT_EQ(ScreenAttr(78, y), 0x08) << y;
    }
    EXPECT_EQ(ScreenAttr(78, 23), 0x07);
    EXPECT_EQ(ScreenAttr(79, 24), 0x07);
    // Nothing scrolled.
    EXPECT_EQ(ScreenRow(23)[1], '\xC9');
    EXPECT_EQ(ScreenRow(25)[1], '\xC8');
}

TEST_F(TextUi, BoxEndingInColumn78ShadesColumns79And80) {
    DrawBox(46, 2, 78, 7, 4, 15);
    for (int y = 3; y <= 8; ++y) {
        EXPECT_EQ(ScreenAttr(79, y), 0x08) << y;
        EXPECT_EQ(ScreenAttr(80, y), 0x08) << y;
    }
    EXPECT_EQ(ScreenAttr(48, 8), 0x08);
    EXPECT_EQ(ScreenAttr(47, 8), 0x07);
    EXPECT_EQ(ScreenRow(2)[46], '\xC9');
}

TEST_F(TextUi, WriteAtAndCharAtKeepTheCursor) {
    GotoXY(10, 10);
    WriteAt(3, 4, "abc");
    EXPECT_EQ(CharAt(4, 4), 'b');
    EXPECT_EQ(WhereX(), 10);
    EXPECT_EQ(WhereY(), 10);
}
