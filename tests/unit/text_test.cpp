// The shared text operations and the word functions.
#include <gtest/gtest.h>

#include "textui/text.h"
#include "textui/words.h"

// These tests feed literal inputs to the bounded strings and text helpers and compare the results,
// sharing no state between cases. They pin down the edges: text past a capacity is cut without an
// error, malformed numbers become 0, and word pieces may be empty.
TEST(CountedString, AppendCutsAtCapacity) {
    CountedString<12> name("GAMES");
    name += "1234567890";
    EXPECT_EQ(name.View(), "GAMES1234567");
    Text long255 = RepeatChar('x', 300);
    EXPECT_EQ(long255.Len(), 255);
    CountedString<4> code = Text("ABCDEFG");
    EXPECT_EQ(code.View(), "ABCD");
    EXPECT_EQ((Text("ab") + "cd" + 'e').View(), "abcde");
}

TEST(TextOperations, Trimming) {
    // The explicit length 6 carries the NUL bytes into the view, since a bare literal would end at
    // the first one. Trimming drops NULs as well as spaces, but only on the named side.
    EXPECT_EQ(TrimLeft(std::string_view("\0  ab ", 6)).View(), "ab ");
    EXPECT_EQ(TrimRight(std::string_view(" ab \0\0", 6)).View(), " ab");
    EXPECT_EQ(TrimBoth("  a b  ").View(), "a b");
    EXPECT_TRUE(TrimBoth("    ").Empty());
    EXPECT_TRUE(TrimLeft("").Empty());
}

TEST(TextOperations, UpperCaseTouchesOnlyLetters) { EXPECT_EQ(UpperCase("abz-AZ09\x81").View(), "ABZ-AZ09\x81"); }

TEST(TextOperations, TextToNumber) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading spaces are accepted, yet a trailing space or stray character makes the whole result
    // 0. Hex wraps as a signed 16-bit value, so $FFFF is -1, while decimal overflow is clamped.
    const Case cases[] = {
        {"15", 15},
        {"  7", 7},
        {"-1", -1},
        {"+12", 12},
        {"$10", 16},
        {"$ff", 255},
        {"$FFFF", -1},
        {"", 0},
        {"abc", 0},
        {"15 ", 0},
        {"1 5", 0},
        {"-", 0},
        {"$", 0},
        {"12a", 0},
        {"32767", 32767},
        {"-32768", -32768},
        // Too large for 16 bits: held at the range's end so that range checks fail.
        {"32768", 32767},
        {"99999999999", 32767},
        {"-40000", -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextOperations, NumbersAndRepeats) {
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // before the minus applies.
    EXPECT_EQ(NumberToText(-2147483647 - 1).View(), "-2147483648");
    EXPECT_EQ(NumberToText(0).View(), "0");
    EXPECT_TRUE(RepeatChar('-', 0).Empty());
    EXPECT_TRUE(Blanks(-3).Empty());
    EXPECT_EQ(Blanks(3).View(), "   ");
    EXPECT_EQ(LeftPart("abcdef", 2).View(), "ab");
    EXPECT_EQ(LeftPart("ab", 9).View(), "ab");
    EXPECT_EQ(RightPart("abcdef", 4).View(), "cdef");
    EXPECT_EQ(RightPart("abc", 9).View(), "abc");
    EXPECT_EQ(PadRight("ab", 4).View(), "ab  ");
    EXPECT_EQ(PadLeft("ab", 4).View(), "  ab");
}

TEST(Words, CollapseSpaces) {
    EXPECT_EQ(CollapseSpaces("a  b   c").View(), "a b c");
    // A single space at either end survives, as runs shrink to one space rather than being
    // trimmed.
    EXPECT_EQ(CollapseSpaces(" a b ").View(), " a b ");
    EXPECT_EQ(CollapseSpaces("  a").View(), " a");
}

TEST(Words, CountAndPieces) {
    EXPECT_EQ(WordCount(""), 1);
    EXPECT_EQ(WordCount(" word"), 2);
    EXPECT_EQ(NthWord(" word", 1).View(), "");
    EXPECT_EQ(NthWord(" word", 2).View(), "word");
    // Three spaces: two runs-of-space words, but the second space of the run
    // does not split and starts piece 2.
    EXPECT_EQ(WordCount("one   two"), 2);
    EXPECT_EQ(NthWord("one   two", 1).View(), "one");
    EXPECT_EQ(NthWord("one   two", 2).View(), " ");
    EXPECT_EQ(NthWord("one   two", 3).View(), "two");
    EXPECT_EQ(NthWord("-sound 1 -verbose 0", 4).View(), "0");
    // A piece number past the end gives empty text, the same result as the empty piece after a
    // trailing space.
    EXPECT_EQ(NthWord("a b", 3).View(), "");
    EXPECT_EQ(NthWord("a ", 2).View(), "");
}
