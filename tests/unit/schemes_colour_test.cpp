// Colour entry: the box of named colours, typed hex and RGB values.
#include <string>

#include "platform/console.h"
#include "schemes/colour.h"
#include "support/unit.h"

namespace {
class ColourEntry : public DosTest {
protected:
    // How many screen rows hold `text`.
    int RowsShowing(const std::string& text) const {
        int n = 0;
        for (int row = 1; row <= ScreenRows; ++row)
            if (ScreenRow(row).find(text) != std::string::npos) ++n;
        return n;
    }
    std::string Choose(const std::string& keys, const std::string& defaultValue = "B0B0B0") {
        StartOn(keys);
        return ChooseColour("color1", defaultValue).Str();
    }
};

struct ChoiceCase {
    std::string Keys, Default, Want;
};
}  // namespace

TEST_F(ColourEntry, TheBoxGivesTheDefaultOrTheNamedColour) {
    const ChoiceCase cases[] = {
        {"<Enter>", "White", "FFFFFF"},
        {"<Enter>", "white", "FFFFFF"},
        {"<Enter>", "black", "000000"},
        {"<Enter>", "B0B0B0", "B0B0B0"},
        {"<Up><Enter>", "606060", "606060"},  // Up on the first entry stays there
        {"<Down><Enter>", "white", "000000"},  // Black
        {"PP<Enter>", "white", "FF0000"},  // plain P steps like Down: Red
        {"PPH<Enter>", "white", "000000"},  // and H like Up
        {"pq<Left><Enter>", "black", "000000"},  // other keys change nothing
        {Repeated("<Down>", 30) + "<Enter>", "white", "FF8000"},  // Orange
        // Down on the last entry changes nothing: Up then reaches Yellow Green.
        {Repeated("<Down>", 49) + "<Up><Enter>", "white", "99CC32"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.Keys + " " + c.Default);
        EXPECT_EQ(Choose(c.Keys, c.Default), c.Want);
    }
}

TEST_F(ColourEntry, TheBoxIsRedrawnInPlaceAndLeavesTheCursorBelowIt) {
    StartOn(Repeated("<Down>", 36) + "<Enter>");
    GotoXY(1, 4);
    ChooseColour("backgroundcolor2", "606060");
    EXPECT_EQ(ScreenRow(4), PadRight("Choose a color for backgroundcolor2", 80).Str());
    EXPECT_EQ(ScreenRow(5), PadRight("Up/Down/Enter", 80).Str());
    EXPECT_EQ(ScreenRow(6), PadRight("/=====================\\", 80).Str());
    // The longest name fills the twenty cells between the bars exactly.
    EXPECT_EQ(ScreenRow(7), PadRight("|Semi-Sweet Chocolate|", 80).Str());
    EXPECT_EQ(ScreenRow(8), PadRight("\\=====================/", 80).Str());
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 9);
    EXPECT_EQ(RowsShowing("Choose a color"), 1);
}

TEST_F(ColourEntry, AtTheFootOfTheScreenTheBoxStaysInOnePlace) {
    StartOn("<Down><Down><Down><Enter><Down><Enter>");
    WriteTextLine("above");
    GotoXY(1, 23);
    EXPECT_EQ(ChooseColour("color2", "606060"), "FFFFFF");
    // Scrolled up once, by as much as the box needs: every redraw on rows 20 to 24.
    EXPECT_EQ(WhereY(), 25);
    EXPECT_EQ(RowsShowing("Choose a color"), 1);
    EXPECT_EQ(ScreenRow(20).substr(0, 25), "Choose a color for color2");
    EXPECT_EQ(ScreenRow(23).substr(0, 7), "|White ");
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "     ");  // "above" scrolled off, not repeated boxes
    // The next box runs on below, scrolling the first one up.
    EXPECT_EQ(ChooseColour("color3", "black"), "000000");
    EXPECT_EQ(RowsShowing("Choose a color"), 2);
    EXPECT_EQ(ScreenRow(15).substr(0, 25), "Choose a color for color2");
    EXPECT_EQ(ScreenRow(20).substr(0, 25), "Choose a color for color3");
    EXPECT_EQ(ScreenRow(23).substr(0, 7), "|Black ");
}

TEST_F(ColourEntry, MakeYourOwnLeadsToTypedEntry) {
    EXPECT_EQ(Choose(Repeated("<Down>", 48) + "<Enter>1C0FFEE<Enter>"), "C0FFEE");
    EXPECT_EQ(ScreenRow(4).substr(0, 22), "|Make your own       |");
}

TEST_F(ColourEntry, HexEntryTakesSixUpperCaseDigitsOnly) {
    StartOn("x<Up>1ffffff<Enter>FFFFF<Enter>FFFFFFF<Enter>FF FFF<Enter><Enter>0A1B2C<Enter>");
    EXPECT_EQ(EnterColourValue(), "0A1B2C");
    EXPECT_EQ(ScreenRow(1).substr(0, 18), "1) Enter hex value");
    EXPECT_EQ(ScreenRow(2).substr(0, 19), "2) Enter RGB values");
    EXPECT_EQ(ScreenRow(3).substr(0, 24), "Enter hex value - ffffff");
    EXPECT_EQ(ScreenRow(4).substr(0, 18), "Invalid hex value ");
    EXPECT_EQ(RowsShowing("Invalid hex value"), 5);
    EXPECT_EQ(ScreenRow(13).substr(0, 24), "Enter hex value - 0A1B2C");
}

TEST_F(ColourEntry, RgbEntryTakesThreeNumbersFrom0To255) {
    StartOn("2256<Enter>-1<Enter>abc<Enter>12x<Enter><Enter>   <Enter>  255  junk<Enter>128<Enter>+0<Enter>");
    EXPECT_EQ(EnterColourValue(), "FF8000");
    EXPECT_EQ(RowsShowing("Invalid value"), 4);
    EXPECT_EQ(ScreenRow(3).substr(0, 29), "Enter Red value (0-255) - 256");
    EXPECT_EQ(ScreenRow(4).substr(0, 14), "Invalid value ");
    // Empty and blank lines wait for the number without asking again.
    EXPECT_EQ(RowsShowing("Enter Red value"), 5);
    EXPECT_EQ(RowsShowing("Enter Green value (0-255) - 128"), 1);
    EXPECT_EQ(RowsShowing("Enter Blue value (0-255) - +0"), 1);

    StartOn("20<Enter>0<Enter>0<Enter>");
    EXPECT_EQ(EnterColourValue(), "000000");
}

TEST(ByteHex, GivesTwoUpperCaseDigitsHighFirst) {
    EXPECT_EQ(ByteHex(0), "00");
    EXPECT_EQ(ByteHex(0x0F), "0F");
    EXPECT_EQ(ByteHex(0xA5), "A5");
    EXPECT_EQ(ByteHex(255), "FF");
}
