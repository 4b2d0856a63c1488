// The browser as a user meets it: cartix started on a drive tree with a
// few cart archives, driven by keys and clicks, judged by its screens and
// the files it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

// Enter for the configuration lines, then a build: three listings and the
// weeding list of the description save.
const std::string BuildKeys = "<Enter><Enter><Enter><Enter>";
const std::string StartKeys = "<Enter>" + BuildKeys;
// The number of keys in StartKeys, one plus the four of BuildKeys. Tests add to it to find a
// screen in the log, so all three constants must change together; the first key a test types
// itself is number 6.
const std::size_t StartKeyCount = 5;

// Google Test builds a new fixture for each test, so every test starts from its own drive tree. A
// test calls AddGames first, then Archive, and adds any further drives before Run.
class BrowserRun : public ::testing::Test {
protected:
    DriveTree Tree;
    // Set by AddGames and empty before that, so an Archive call made earlier would build a path at
    // the root of the host.
    std::string Games;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.InstallStandardTools();
        // These settings come back in the command line that the first test reads: sound on gives
        // "-sound 1", stereo type 2 gives "-stereo normal" and volume 15 gives "-volume 15".
        Tree.Write('C', "cartix.cfg", ConfigFileBytes({.SoundOn = true, .StereoType = 2, .Volume = 15}));
    }
    void AddGames(bool cdrom = false) {
        Tree.AddDrive('D', cdrom);
        // SUB takes the second list row, after "..", so the carts begin at row 3.
        Tree.MakeDir('D', "GAMEBOY/GAMES/SUB");
        Games = Tree.Host('D', "GAMEBOY/GAMES");
    }
    // An archive X.ZIP holding X.GB, made by Info-ZIP zip.
    void Archive(const std::string& stem, const std::string& title, std::uint8_t type, std::size_t size = 32768) {
        // The size is that of the cart image inside, not of the ZIP; the list is expected to show
        // the image size.
        MakeZip(Games + "/" + stem + ".ZIP", {{stem + ".GB", MakeCartImage(title, type, size)}});
    }
    RunResult Run(const std::string& keys, std::map<std::string, std::string> env = {}) {
        RunOptions options;
        options.Keys = keys;
        // Before and the uses of run.Log need this log.
        options.ScreenLog = true;
        options.Env = std::move(env);
        return RunCartix(Tree, options);
    }
    // The screen just before the key numbered `key` (1-based) was typed.
    static const ScreenDump& Before(const RunResult& run, std::size_t key) { return run.Log.at(key - 1); }
    // The list row (1 to 16) that shows the selection.
    static int HighlightedRow(const ScreenDump& dump) {
        // List row 1 is on screen row 3, hence the + 2. Attr takes the column first, while Cells
        // takes the row first.
        for (int row = 1; row <= 16; ++row)
            if (dump.Attr(2, row + 2) == 0x1E) return row;
        // Rows count from 1, so 0 can't be mistaken for a real selection.
        return 0;
    }
    static std::string Trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};
}  // namespace

TEST_F(BrowserRun, ScreenWithDirectoriesAndCarts) {
    AddGames();
    Archive("ALPHA", "ALPHA QUEST", 3);
    Archive("BETA", "BETA", 0, 65536);
    RunResult run = Run(StartKeys + "<Down><Down><Esc>");
    // A failed ASSERT leaves the test at once, before the checks below look for screens that a
    // broken run may not have logged.
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    const std::size_t first = StartKeyCount + 1;
    const ScreenDump& top = Before(run, first);

    EXPECT_EQ(top.Cells(3, 2, 24), " ..            <DIR>    ");
    EXPECT_EQ(top.Cells(4, 2, 24), " SUB           <DIR>    ");
    EXPECT_EQ(top.Cells(5, 2, 24), " ALPHA.ZIP     32768    ");
    EXPECT_EQ(top.Cells(6, 2, 24), " BETA.ZIP      65536    ");
    // With D: as a plain drive, nothing follows the carts; compare the CD-ROM test, where drive
    // entries come next.
    EXPECT_EQ(top.Cells(7, 2, 24), std::string(24, ' '));
    EXPECT_EQ(HighlightedRow(top), 1);
    EXPECT_EQ(top.Attr(2, 4), 0x07);
    EXPECT_EQ(top.Attr(2, 7), 0x07);
    EXPECT_EQ(top.Cells(13, 34, 26), "Type: UNKNOWN" + std::string(13, ' '));
    EXPECT_EQ(top.Cells(10, 32, 31), " Description: .." + std::string(15, ' '));
    EXPECT_EQ(
        top.Cells(2, 1, 26),
        "╔" +
            [] {
                // Each line character takes three bytes in UTF-8, so the string(count, char)
                // constructor can't repeat it. Cells counts screen cells: 26 cells here match 78
                // bytes.
                std::string s;
                for (int i = 0; i < 24; ++i) s += "═";
                return s;
            }() +
            "╗");
    EXPECT_EQ(top.Cells(3, 49, 20), "1 - Change .EXE path");
    EXPECT_EQ(top.Cells(20, 30, 23), "Current Command Line = ");
    EXPECT_EQ(Trimmed(top.Cells(21, 3, 72)), "-sound 1 -verbose 0 -video 1 -stereo normal -volume 15");
    // The command line field spans columns 3 to 74 (3 + 72 - 1), so these two checks cover its
    // first and last cells.
    EXPECT_EQ(top.Attr(3, 21), 0x74);
    EXPECT_EQ(top.Attr(74, 21), 0x70);
    EXPECT_EQ(top.Cells(24, 4, 39), "Current .EXE path = C:\\UTIL\\VGB-DOS.EXE");
    EXPECT_EQ(top.Cells(16, 34, 27), "  UP    DOWN   C   G   L  E");
    EXPECT_EQ(top.Cells(18, 34, 27), " PGUP   PGDN   1    RUN   C");
    EXPECT_EQ(top.Attr(28, 8), 0x08);
    EXPECT_EQ(top.Attr(80, 8), 0x08);
    EXPECT_EQ(top.Attr(78, 25), 0x08);
    EXPECT_EQ(top.Attr(1, 1), 0x7E);

    // Two rows down: the first cart, its type and title.
    const ScreenDump& cart = Before(run, first + 2);
    // Two steps from "..": SUB is row 2 and ALPHA.ZIP row 3.
    EXPECT_EQ(HighlightedRow(cart), 3);
    EXPECT_EQ(cart.Cells(13, 40, 20), "ROM+MBC1+RAM+BATTERY");
    EXPECT_EQ(cart.Cells(10, 45, 18), " ALPHA QUEST      ");
}

TEST_F(BrowserRun, CdromShowsTheDriveEntries) {
    AddGames(true);
    WriteHostFile(Games + "/TINY.GB", MakeCartImage("TINY", 0));
    // No description save on a CD-ROM: three listings only.
    RunResult run = Run("<Enter><Enter><Enter><Enter><End><Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    const ScreenDump& top = Before(run, 5);
    EXPECT_EQ(top.Cells(5, 2, 24), " TINY.GB       32768    ");
    EXPECT_EQ(top.Cells(6, 2, 24), " C:            ChDrive  ");
    EXPECT_EQ(top.Cells(7, 2, 24), " D:            ChDrive  ");
    EXPECT_EQ(top.Cells(10, 45, 18), " ..               ");
    const ScreenDump& last = Before(run, 6);
    // The entries are "..", SUB, TINY.GB, C: and D:, so End stops at the last filled row, 5, and
    // not at row 16.
    EXPECT_EQ(HighlightedRow(last), 5);
    EXPECT_EQ(last.Cells(13, 40, 20), "UNKNOWN             ");
    EXPECT_EQ(last.Cells(10, 45, 18), " D:               ");
}

TEST_F(BrowserRun, EnterGoesIntoADirectoryAndBackUp) {
    AddGames();
    Archive("ALPHA", "ALPHA QUEST", 3);
    Tree.Write('D', "GAMEBOY/GAMES/SUB/NOTES.TXT", "x");
    // Keys 1 to 5 start, 6 and 7 enter SUB, 8 to 11 build, 12 picks "..", 13 to 16 build again and
    // 17 quits. Hence the screens before keys 12 and 17 below.
    RunResult run = Run(StartKeys + "<Down><Enter>" + BuildKeys + "<Enter>" + BuildKeys + "<Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    const ScreenDump& inside = Before(run, 12);
    EXPECT_EQ(inside.Cells(3, 2, 24), " ..            <DIR>    ");
    // NOTES.TXT is in SUB but is no cart, so it gets no row.
    EXPECT_EQ(inside.Cells(4, 2, 24), std::string(24, ' '));
    EXPECT_EQ(HighlightedRow(inside), 1);
    const ScreenDump& back = Before(run, 17);
    EXPECT_EQ(back.Cells(4, 2, 24), " SUB           <DIR>    ");
    EXPECT_EQ(back.Cells(5, 2, 24), " ALPHA.ZIP     32768    ");
    EXPECT_EQ(HighlightedRow(back), 1);
}

TEST_F(BrowserRun, DeleteAsksAndRemovesTheArchiveOnYes) {
    AddGames();
    Archive("ALPHA", "ALPHA QUEST", 3);
    Archive("BETA", "BETA", 0);
    // Delete BETA (answer n, kept), then ALPHA (answer y, gone).
    RunResult run = Run(StartKeys + "<Down><Down><Down><Del>n" + BuildKeys + "<Up><Del>y" + BuildKeys + "<Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    const ScreenDump& question = Before(run, 10);
    EXPECT_EQ(question.Cells(12, 29, 40), " Are you sure you want to del BETA.ZIP? ");
    EXPECT_EQ(question.Attr(29, 12), 0x4F);
    EXPECT_EQ(question.Cells(11, 28, 1), "╔");
    EXPECT_EQ(question.Cells(11, 72, 1), "╗");
    EXPECT_EQ(question.Attr(74, 12), 0x08);
    EXPECT_TRUE(Tree.Exists('D', "GAMEBOY/GAMES/BETA.ZIP"));
    EXPECT_FALSE(Tree.Exists('D', "GAMEBOY/GAMES/ALPHA.ZIP"));
    // The last log entry is the screen before <Esc>, after the second build; BETA has moved up to
    // ALPHA's old row.
    const ScreenDump& after = run.Log.back();
    EXPECT_EQ(after.Cells(5, 2, 24), " BETA.ZIP      32768    ");
    EXPECT_EQ(after.Cells(6, 2, 24), std::string(24, ' '));
}

TEST_F(BrowserRun, ListingFileIsWrittenWithTheMeasuredSizes) {
    AddGames();
    Archive("ALPHA", "ALPHA QUEST", 3);
    Archive("BETA", "BETA", 0, 131072);
    RunResult run = Run(StartKeys + "l<Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    auto cp437 = [](const std::string& utf8) {
        std::string out;
        for (std::size_t i = 0; i < utf8.size();) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x80) {
                out += utf8[i++];
                continue;
            }
            // The line characters used here are all three bytes long in UTF-8. One missing from
            // the table would be dropped without notice, and the search below would then fail.
            std::string g = utf8.substr(i, 3);
            i += 3;
            const char* table[][2] = {{"─", "\xC4"}, {"│", "\xB3"}, {"┬", "\xC2"}, {"┴", "\xC1"},
                                      {"┼", "\xC5"}, {"├", "\xC3"}, {"┤", "\xB4"}, {"┌", "\xDA"},
                                      {"┐", "\xBF"}, {"└", "\xC0"}, {"┘", "\xD9"}};
            for (auto& t : table)
                if (g == t[0]) out += t[1];
        }
        return out;
    };
    // The table's layout is the unit test's; here, "L" in the program
    // writes it in the current folder with the sizes the build measured.
    std::string listing = Tree.Read('D', "GAMEBOY/GAMES/FileList.Txt");
    // The total is the sum of the image sizes, 32768 + 131072 = 163840, written with a comma,
    // unlike the sizes in the rows.
    for (const char* line :
         {"│ ALPHA.ZIP    │ ALPHA QUEST        │ 32768   │\r\n", "│ BETA.ZIP     │ BETA               │ 131072  │\r\n",
          "│ Carts found:  2.   Disk Space used:163,840      │\r\n"})
        EXPECT_NE(listing.find(cp437(line)), std::string::npos) << line;
    // The screen is not touched.
    EXPECT_EQ(Before(run, 7).Text(), Before(run, 6).Text());
}

TEST_F(BrowserRun, NoListingWithFewerCartsThanDrives) {
    AddGames();
    Archive("ALPHA", "ALPHA QUEST", 3);
    // This makes three drives, C, D and E, against one cart. The listing test above has two carts
    // and two drives, and there the file is written.
    Tree.AddDrive('E');
    Tree.Write('E', "README.TXT", "x");
    RunResult run = Run(StartKeys + "L<Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_FALSE(Tree.Exists('D', "GAMEBOY/GAMES/FileList.Txt"));
}

TEST_F(BrowserRun, MouseLabelsAndKeyboardAlone) {
    AddGames();
    Archive("ALPHA", "ALPHA QUEST", 3);
    Archive("BETA", "BETA", 0);
    // DOWN held for two reads, the L label and the last RUN column do
    // nothing, UP, then the ESC column quits.
    RunResult run = Run(StartKeys + "<Click 40 15><Click 40 15><Click 56 15><Click 57 17><Click 33 15><Click 59 17>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    // From row 1, two steps down and one up end on row 2.
    EXPECT_EQ(HighlightedRow(run.Log.back()), 2);
    // Two carts on two drives are enough for the L key to write the file, so its absence shows
    // that the click on the label did nothing.
    EXPECT_FALSE(Tree.Exists('D', "GAMEBOY/GAMES/FileList.Txt"));

    RunResult keyboard = Run(StartKeys + "<Down><Down><Esc>", {{"CARTIX_MOUSE", "none"}});
    ASSERT_EQ(keyboard.ExitCode, 0) << keyboard.Stderr;
    EXPECT_EQ(HighlightedRow(keyboard.Log.back()), 3);
}
