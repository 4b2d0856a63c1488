// The catalogue list operations: seeking, removing, appending, lookups.
#include <string>
#include <vector>

#include "catalogue/entry.h"
#include "progress/state.h"
#include "support/unit.h"

namespace {
// Names go in padded to 12 characters and come out trimmed, so the tests can compare plain names
// while the catalogue itself holds the padded form.
class CatalogueListTest : public DosTest {
protected:
    // A list of entries with these (padded) names; EntryCount follows.
    void MakeList(const std::vector<std::string>& names) {
        // AppendEntry leaves the cursor on the new entry, so the name is written through it. The
        // count is raised here by hand, and the cursor ends on the last name.
        for (const std::string& name : names) {
            AppendEntry();
            Catalogue.EntryCursor->Name = PadRight(name, 12);
            ++Catalogue.EntryCount;
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const CartEntry* e = Catalogue.ListFirst; e; e = e->Next) names.push_back(TrimRight(e->Name).Str());
        return names;
    }
    std::string Current() const {
        return Catalogue.EntryCursor ? TrimRight(Catalogue.EntryCursor->Name).Str() : "<none>";
    }
};

TEST_F(CatalogueListTest, SeekWithinTheListMovesWithoutAMessage) {
    MakeList({"A.ZIP", "B.ZIP", "C.ZIP"});
    // Positions count from 1; 0 and negative numbers settle on the first entry without a message.
    for (int n : {0, 1, -5}) {
        SeekEntry(static_cast<std::int16_t>(n));
        EXPECT_EQ(Current(), "A.ZIP") << n;
    }
    SeekEntry(3);
    EXPECT_EQ(Current(), "C.ZIP");
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "");
}

TEST_F(CatalogueListTest, SeekPastTheEndWritesTwoLinesAndStaysPut) {
    MakeList({"A.ZIP", "B.ZIP", "C.ZIP"});
    // Starts from the middle entry, so that a failed seek which moved to either end would show.
    SeekEntry(2);
    SeekEntry(4);
    EXPECT_EQ(Current(), "B.ZIP");
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "An error has occured in data.  Attempt to seek past extremes");
    EXPECT_EQ(TrimRight(ScreenRow(2)).Str(), "Please send a letter to the author concerning \"Seek 4 end at 3\"");
}

TEST_F(CatalogueListTest, SeekOnAnEmptyListDesignatesNone) {
    // Position 1 is accepted silently even with no entries, leaving the cursor null; only a larger
    // position such as 5 brings the message.
    SeekEntry(1);
    EXPECT_EQ(Catalogue.EntryCursor, nullptr);
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "");
    // Past the end of an empty list: it holds 0 entries.
    SeekEntry(5);
    EXPECT_EQ(Catalogue.EntryCursor, nullptr);
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "An error has occured in data.  Attempt to seek past extremes");
    EXPECT_EQ(TrimRight(ScreenRow(2)).Str(), "Please send a letter to the author concerning \"Seek 5 end at 0\"");
}

TEST_F(CatalogueListTest, RemoveMovesTheCursorToTheEntryBefore) {
    MakeList({"A.ZIP", "B.ZIP", "C.ZIP"});
    // The first entry has none before it, so the cursor goes to the new first, B.ZIP. Position 2
    // is then C.ZIP, whose removal steps back to B.ZIP, and removing that last entry leaves both
    // pointers null.
    SeekEntry(1);
    RemoveEntry();
    EXPECT_EQ(Names(), (std::vector<std::string>{"B.ZIP", "C.ZIP"}));
    EXPECT_EQ(Current(), "B.ZIP");
    SeekEntry(2);
    RemoveEntry();
    EXPECT_EQ(Current(), "B.ZIP");
    RemoveEntry();
    EXPECT_EQ(Catalogue.EntryCursor, nullptr);
    EXPECT_EQ(Catalogue.ListFirst, nullptr);
}

TEST_F(CatalogueListTest, AppendOnAnEmptyListMakesEntryOne) {
    ClearCatalogue();
    AppendEntry();
    EXPECT_EQ(Catalogue.EntryCursor, Catalogue.ListFirst);
    EXPECT_EQ(Catalogue.ListFirst->Next, nullptr);
}

TEST_F(CatalogueListTest, InCatalogueComparesPaddedNamesExactly) {
    // GAMES is only in the directory table, so it is found with the flag true and missed with it
    // false. Callers pass names unpadded, and case counts.
    Catalogue.DirTable[0] = PadRight("GAMES", 12);
    Catalogue.DirCount = 1;
    MakeList({"tetris.zip"});
    EXPECT_TRUE(InCatalogue("GAMES", true));
    EXPECT_FALSE(InCatalogue("GAMES", false));
    EXPECT_TRUE(InCatalogue("tetris.zip", false));
    EXPECT_FALSE(InCatalogue("TETRIS.ZIP", false));
}

TEST_F(CatalogueListTest, InCatalogueLogsItsAnswerInDebugMode) {
    State.LogSilenced = false;
    State.DebugMode = true;
    MakeList({"A.ZIP"});
    // The returned answers are dropped; the test reads the logged lines, one row for each lookup.
    InCatalogue("A.ZIP", false);
    InCatalogue("B.ZIP", false);
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "!! Checking if A.ZIP exists in data ... TRUE");
    EXPECT_EQ(TrimRight(ScreenRow(2)).Str(), "!! Checking if B.ZIP exists in data ... FALSE");
}

TEST_F(CatalogueListTest, ClearDirTableKeepsTheCount) {
    Catalogue.DirTable[0] = "..          ";
    Catalogue.DirCount = 1;
    // The slot is emptied but DirCount stays 1, so code wanting an empty table must reset the
    // count itself.
    ClearDirTable();
    EXPECT_TRUE(Catalogue.DirTable[0].Empty());
    EXPECT_EQ(Catalogue.DirCount, 1);
}

TEST_F(CatalogueListTest, DriveEntriesAreTheOnesWithAColon) {
    CartEntry drive, cart;
    // Both names begin with C and are padded alike, so the colon decides.
    drive.Name = "C:          ";
    cart.Name = "C.ZIP       ";
    EXPECT_TRUE(IsDriveEntry(drive));
    EXPECT_FALSE(IsDriveEntry(cart));
}
}  // namespace
