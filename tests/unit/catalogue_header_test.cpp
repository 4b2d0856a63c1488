// Reading cart headers: titles, the type table and the two error lines.
#include <string>

#include "catalogue/header.h"
#include "support/cartimage.h"
#include "support/unit.h"

namespace {
using CartHeaderTest = DosTest;

struct TypeCase {
    // Held as an int so that a failure message prints a number, where a byte type would print a
    // character.
    int Byte;
    const char* Code;
    const char* LongName;
};

TEST_F(CartHeaderTest, EachTypeByteGivesItsCode) {
    // Types 0 and 7 share the code "R...", so 7 also reads as plain ROM. Type 4 is left out
    // because it counts as invalid, as a later test shows.
    const TypeCase cases[] = {{0, "R...", "ROM"},          {1, "R..1", "ROM+MBC1"},
                              {2, "RW.1", "ROM+MBC1+RAM"}, {3, "RWB1", "ROM+MBC1+RAM+BATTERY"},
                              {5, "R..2", "ROM+MBC2"},     {6, "R.B2", "ROM+MBC2+BATTERY"},
                              {7, "R...", "ROM"}};
    for (const TypeCase& c : cases) {
        Tree.Write('C', "T.GB", MakeCartImage("TETRIS", static_cast<std::uint8_t>(c.Byte)));
        CartHeader header = InspectCart("T.GB");
        EXPECT_EQ(header.TypeCode.Str(), c.Code) << c.Byte;
        // A starting value that no row expects shows that TypeName really wrote the name.
        Text name = "unchanged";
        TypeName(header.TypeCode, name);
        EXPECT_EQ(name.Str(), c.LongName) << c.Byte;
    }
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "");
}

TEST_F(CartHeaderTest, TitleBlanksControlBytesAndKeepsHighBytes) {
    std::string image = MakeCartImage("TETRIS", 0);
    // The title is the 16 bytes from 0x134, so offset 15 is its last. The 0x80 there survives,
    // while the 0x1F at offset 7 becomes a space: TETRIS, nine spaces, then 0x80.
    image[0x134 + 15] = static_cast<char>(0x80);
    image[0x134 + 7] = '\x1F';
    Tree.Write('C', "T.GB", image);
    CartHeader header = InspectCart("T.GB");
    EXPECT_EQ(header.Title.Str(), std::string("TETRIS         ") + '\x80');
    EXPECT_EQ(header.Title.Len(), 16);
}

TEST_F(CartHeaderTest, InvalidTypesKeepTheTitleAndWriteTheErrorLine) {
    for (int type : {4, 0x13, 255}) {
        // Starts again for each type, because every round expects its error line on row 1.
        StartOn("");
        Tree.Write('C', "BAD.GB", MakeCartImage("ODDITY", static_cast<std::uint8_t>(type)));
        CartHeader header = InspectCart("BAD.GB");
        EXPECT_EQ(header.TypeCode.Str(), "????") << type;
        EXPECT_EQ(TrimRight(header.Title).Str(), "ODDITY");
        // The name is set right in 20 columns: 14 spaces and the 6 characters of BAD.GB.
        EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "Error -" + std::string(14, ' ') + "BAD.GB| [Invalid Types] |")
            << type;
    }
    Text name = "kept";
    TypeName("????", name);
    EXPECT_EQ(name.Str(), "UNKNOWN");
}

TEST_F(CartHeaderTest, AShortImageCannotBeRead) {
    // One byte short of 16384. The title bytes at 0x134 lie well inside the image, yet it is
    // refused and the title stays empty, unlike with an invalid type.
    Tree.Write('C', "SHORT.GB", MakeCartImage("SHORT", 0, 16383));
    CartHeader header = InspectCart("SHORT.GB");
    EXPECT_EQ(header.TypeCode.Str(), "????");
    EXPECT_TRUE(header.Title.Empty());
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(),
              "Error | " + std::string(12, ' ') + "SHORT.GB| " + std::string(27, ' ') + "Couldn't read header.");
}

// Every way out of the header read gives its handle back: a folder with more
// short, odd and good images than a program has handles still reads the
// cart after them.
TEST_F(CartHeaderTest, EveryOutcomeGivesItsHandleBack) {
    Tree.Write('C', "SHORT.GB", MakeCartImage("SHORT", 0, 100));
    Tree.Write('C', "ODD.GB", MakeCartImage("ODDITY", 0x13));
    Tree.Write('C', "GOOD.GB", MakeCartImage("GOOD", 1));
    // With 25 rounds, a leak in just one of the three outcomes would use up 25 handles, more than
    // the 20 a DOS program normally has.
    for (int i = 0; i < 25; ++i)
        for (const char* name : {"SHORT.GB", "ODD.GB", "GOOD.GB"}) InspectCart(name);
    CartHeader header = InspectCart("GOOD.GB");
    EXPECT_EQ(TrimRight(header.Title).Str(), "GOOD");
    EXPECT_EQ(header.TypeCode.Str(), "R..1");
}

TEST_F(CartHeaderTest, AMissingImageCannotBeOpenedAndLongNamesAreNotCut) {
    CartHeader header = InspectCart("C:\\NOWHERE\\MISSING1.GB");
    EXPECT_EQ(header.TypeCode.Str(), "????");
    // The 22-character name overruns its 20 columns and pushes the rest along, so the line fills
    // all 80 columns and needs no trimming.
    EXPECT_EQ(ScreenRow(1), "Error | C:\\NOWHERE\\MISSING1.GB| " + std::string(29, ' ') + "Couldn't open file.");
}

TEST_F(CartHeaderTest, ANameBeginningWithADashIsNotOpened) {
    Tree.Write('C', "-X.GB", MakeCartImage("DASH", 1));
    CartHeader header = InspectCart("-X.GB");
    EXPECT_EQ(header.TypeCode.Str(), "????");
    EXPECT_TRUE(header.Title.Empty());
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "");
}

TEST_F(CartHeaderTest, TypeNameLeavesUnknownCodesAlone) {
    Text name = "before";
    // An unlisted code leaves the argument as it was, so a caller must set a default first.
    TypeName("....", name);
    EXPECT_EQ(name.Str(), "before");
}
}  // namespace
