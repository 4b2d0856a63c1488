// Building the catalogue in-process on a drive tree, with our archiver
// stand-ins and with Info-ZIP zip and unzip behind small wrappers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/build.h"
#include "catalogue/descriptions.h"
#include "catalogue/entry.h"
#include "catalogue/packing.h"
#include "config/record.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "progress/state.h"
#include "support/archives.h"
#include "support/cartimage.h"
#include "support/unit.h"

namespace {
// Builds catalogues on a test drive tree and checks the entry list, the directory table, the
// screen, the description file and the files left in the folder. A build stores the directories,
// packs loose images, unpacks each archive to read its cart, adds the drives, and saves the
// descriptions after weeding out entries without a file. Tests either run all of that through
// BuildCatalogue or call one step such as ScanFiles. The keys must be given before a step that
// waits for one, and each <Enter> here answers one wait.
const std::string FourEnters = "<Enter><Enter><Enter><Enter>";

class CatalogueFixture : public DosTest {
protected:
    std::string Games;  // host folder of C:\GAMES

    // Games is a host path, for the zip helpers that work outside the DOS layer; DOS calls name
    // the same folder C:\GAMES.
    void SetUp() override {
        DosTest::SetUp();
        Games = Tree.Host('C', "GAMES");
        Tree.MakeDir('C', "GAMES");
    }
    // Starts again on C:\GAMES with the archivers configured and `keys`.
    void Start(const std::string& keys) {
        // The paths and the folder are set after StartOn because it starts everything over; a
        // second Start in a test therefore gives the same ground again.
        StartOn(keys);
        Config.PkzipPath = "C:\\UTIL\\PKZIP.EXE";
        Config.PkunzipPath = "C:\\UTIL\\PKUNZIP.EXE";
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_EQ(ChDir("C:\\GAMES"), DosOk);
    }
    // An archive in C:\GAMES holding the given members.
    void MakeArchive(const std::string& archive, const ArchiveMembers& members) {
        MakeZip(Games + "/" + archive, members);
    }
    // Archive and image share the stem, which the build relies on: in ALPHA.ZIP it looks for
    // ALPHA.GB.
    void MakeCartArchive(const std::string& stem, const std::string& title, int type = 1, std::size_t size = 32768) {
        MakeArchive(stem + ".ZIP", {{stem + ".GB", MakeCartImage(title, static_cast<std::uint8_t>(type), size)}});
    }
    std::vector<std::string> Members(const std::string& archive) {
        std::vector<std::string> names;
        // Upper case makes the names comparable whichever way an archiver stores them, since the
        // build passes extensions such as sav in lower case.
        for (const std::string& name : ZipMembers(Games + "/" + archive)) names.push_back(UpperCase(name).Str());
        return names;
    }
    // The pointers lead into the Catalogue's own list, so fetch them again after anything that
    // rebuilds or weeds it.
    std::vector<const CartEntry*> Entries() const {
        std::vector<const CartEntry*> entries;
        for (const CartEntry* e = Catalogue.ListFirst; e; e = e->Next) entries.push_back(e);
        return entries;
    }
    std::vector<std::string> EntryNames() const {
        std::vector<std::string> names;
        for (const CartEntry* e : Entries()) names.push_back(e->Name.Str());
        return names;
    }
    std::vector<std::string> Dirs() const {
        std::vector<std::string> names;
        // The table counts from 0, while the log messages give positions from 1.
        for (int i = 0; i < Catalogue.DirCount; ++i) names.push_back(Catalogue.DirTable[i].Str());
        return names;
    }
    // How many screen rows read exactly `text` (trailing blanks ignored).
    int RowsReading(const std::string& text) const {
        // Returning a count lets a test notice a line that was printed twice as well as one that
        // is missing.
        int n = 0;
        for (int row = 1; row <= ScreenRows; ++row)
            if (TrimRight(ScreenRow(row)).Str() == text) ++n;
        return n;
    }
    std::vector<std::string> GamesFiles() const { return Tree.List('C', "GAMES"); }
};

class BuildTest : public CatalogueFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        Tree.AddDrive('D');
        Tree.Write('D', "README.TXT", "a drive with something on it");
        if (std::string(GetParam()) == "standin") {
            Tree.InstallTool('C', "UTIL/PKZIP.EXE", "pkzip");
            Tree.InstallTool('C', "UTIL/PKUNZIP.EXE", "pkunzip");
        } else {
            InstallInfoZipArchivers(Tree);
        }
        // Start comes last, when drive D and the archivers are in place.
        Start(FourEnters);
    }
};

TEST_P(BuildTest, ThreeCartsAreListedWeededAndSaved) {
    MakeCartArchive("ALPHA", "ALPHA QUEST", 1);
    MakeCartArchive("BRAVO", "BRAVO", 3, 65536);
    MakeCartArchive("CHARLIE", "CHARLIE", 0);
    BuildCatalogue();

    ASSERT_EQ(Catalogue.EntryCount, 3);
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->Name.Str(), "ALPHA.ZIP   ");
    EXPECT_EQ(entries[0]->SizeText.Str(), "32768    ");
    EXPECT_EQ(entries[0]->Description.Str(), "ALPHA QUEST");
    EXPECT_EQ(entries[0]->TypeCode.Str(), "R..1");
    EXPECT_EQ(entries[1]->TypeCode.Str(), "RWB1");
    EXPECT_EQ(entries[1]->SizeText.Str(), "65536    ");
    EXPECT_EQ(entries[2]->TypeCode.Str(), "R...");
    EXPECT_EQ(Dirs(), std::vector<std::string>{"..          "});
    // These rows come from the weeding: TRUE means that the entry's file exists. The drives have
    // no file and are dropped.
    EXPECT_EQ(RowsReading("ALPHA.ZIP   |TRUE"), 1);
    EXPECT_EQ(RowsReading("CHARLIE.ZIP |TRUE"), 1);
    EXPECT_EQ(RowsReading("C:          |FALSE"), 1);
    EXPECT_EQ(RowsReading("D:          |FALSE"), 1);
    // Three carts and two drives make 5 entries before the weeding, against the 3 that remain.
    EXPECT_EQ(RowsReading("numfiles-5"), 1);
    // Nothing but the archives and the description file is left.
    EXPECT_EQ(GamesFiles(), (std::vector<std::string>{"ALPHA.ZIP", "BRAVO.ZIP", "CHARLIE.ZIP", "cartix.dsc"}));

    std::string dsc = Tree.Read('C', "GAMES/cartix.dsc");
    // A record has 58 bytes: texts of 13, 16, 20 and 5 bytes, each with its length byte first, and
    // a four-byte number.
    ASSERT_EQ(dsc.size(), 3u * DescriptionRecordSize);
    std::string first = dsc.substr(0, DescriptionRecordSize);
    // The length bytes stand in literals of their own because a hex escape runs on as long as hex
    // digits follow: \x0C and the A of ALPHA would be read as one number.
    std::string expected = std::string(
                               "\x0C"
                               "ALPHA.ZIP   ") +
        "\x09"
        "32768    " +
        std::string(6, '\0') +
        "\x0B"
        "ALPHA QUEST" +
        std::string(8, '\0') + "\x04R..1" + std::string("\x02\0\0\0", 4);
    EXPECT_EQ(first, expected);
    // The number at offset 54 is the position of the next record, counted from 1 with the low byte
    // first. The three records hold 2, 3 and 0, where 0 ends the chain.
    EXPECT_EQ(dsc.substr(58 + 54, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(dsc.substr(116, 13),
              "\x0C"
              "CHARLIE.ZIP ");
    EXPECT_EQ(dsc.substr(116 + 54, 4), std::string(4, '\0'));
}

TEST_P(BuildTest, AnEmptyDirectoryListsOnlyItsParentAndTheDrives) {
    // Three old records must be gone afterwards: the file is emptied even when there is nothing to
    // save.
    Tree.Write('C', "GAMES/cartix.dsc", std::string(3 * DescriptionRecordSize, 'x'));
    BuildCatalogue();
    EXPECT_EQ(Dirs(), std::vector<std::string>{"..          "});
    EXPECT_EQ(Catalogue.EntryCount, 0);
    // Weeding out every entry has to reset the list head too, not just the count.
    EXPECT_EQ(Catalogue.ListFirst, nullptr);
    EXPECT_EQ(RowsReading("numfiles-0"), 2);
    // The 2 are the drives C: and D:, which are in the list until the weeding.
    EXPECT_EQ(RowsReading("numfiles-2"), 1);
    EXPECT_EQ(Tree.Read('C', "GAMES/cartix.dsc"), "");
    EXPECT_FALSE(State.CdromMode);
}

TEST_P(BuildTest, OnlyPlainDirectoriesAreStoredAndNeverAsCarts) {
    // The folder's name matches *.zip, yet it has to end up among the directories and not among
    // the carts.
    Tree.MakeDir('C', "GAMES/GAMES.ZIP");
    Tree.MakeDir('C', "GAMES/OLD");
    // Packing hands a folder named like an image to PKZIP; its files stay.
    Tree.Write('C', "GAMES/SAVES.GB/KEEP.SAV", "battery");
    Tree.MakeDir('C', "GAMES/LOCKED");
    // Without write permission the folder is no longer a plain directory, so LOCKED is missing
    // from the list below.
    chmod(Tree.Host('C', "GAMES/LOCKED").c_str(), 0555);
    MakeCartArchive("PUZZLE", "PUZZLE");
    BuildCatalogue();
    EXPECT_EQ(Dirs(), (std::vector<std::string>{"..          ", "GAMES.ZIP   ", "OLD         ", "SAVES.GB    "}));
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"PUZZLE.ZIP  "});
    EXPECT_EQ(Tree.Read('C', "GAMES/SAVES.GB/KEEP.SAV"), "battery");
}

TEST_P(BuildTest, AnArchiveWithoutItsImageIsSkipped) {
    // The archive does hold an image, but under another stem: OTHER.ZIP would need OTHER.GB.
    MakeArchive("OTHER.ZIP", {{"ELSE.GB", MakeCartImage("ELSE", 1)}, {"README.TXT", "hello"}});
    Start("");
    // ScanFiles is called without the rest of the build, so the log has to be switched on here for
    // its messages to reach the screen.
    State.LogSilenced = false;
    ScanFiles("*.zip", false);
    EXPECT_EQ(Catalogue.EntryCount, 0);
    EXPECT_EQ(Catalogue.ListFirst, nullptr);
    EXPECT_EQ(RowsReading("This is not a Cartix Cart ZIP File ... skipping ..."), 1);
    // The archive is left alone, and nothing taken out of it stays behind.
    EXPECT_EQ(GamesFiles(), std::vector<std::string>{"OTHER.ZIP"});
}

TEST_P(BuildTest, OddCartsAreListedAsTheHeadersSay) {
    MakeCartArchive("BADTYPE", "STRANGE", 0x13);
    MakeCartArchive("ABCDEFGH", "EIGHT", 2);
    // One byte less than 16 KiB is too short for a header to be read, yet the cart keeps its entry
    // and its size.
    MakeCartArchive("SHORT", "SHORT", 1, 16383);
    std::string colour = MakeCartImage("COLOURFUL", 0);
    colour[0x134 + 15] = static_cast<char>(0x80);
    MakeArchive("COLOUR.ZIP", {{"COLOUR.GB", colour}});
    Start("<Enter><Enter><Enter>");  // the weeding lines scroll the error lines away
    Catalogue.DirCount = 0;
    ScanFiles("*.zip", false);
    // The image name is right-aligned in 20 cells: ten blanks before the ten characters of
    // BADTYPE.GB, twelve before SHORT.GB.
    EXPECT_EQ(RowsReading("Error -" + std::string(10, ' ') + "BADTYPE.GB| [Invalid Types] |"), 1);
    EXPECT_EQ(
        RowsReading("Error | " + std::string(12, ' ') + "SHORT.GB| " + std::string(27, ' ') + "Couldn't read header."),
        1);

    auto entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    // Eight characters, a dot and three more fill the 12 cells, so this name has no padding.
    EXPECT_EQ(entries[0]->Name.Str(), "ABCDEFGH.ZIP");
    EXPECT_EQ(entries[0]->Description.Str(), "EIGHT");
    EXPECT_EQ(entries[1]->Name.Str(), "BADTYPE.ZIP ");
    EXPECT_EQ(entries[1]->Description.Str(), "Invalid");
    EXPECT_EQ(entries[1]->TypeCode.Str(), "????");
    // The description takes all sixteen title bytes, so the colour flag stays as the last
    // character: nine letters, six blanks for the zero bytes, then 0x80. CartTitle would drop it.
    EXPECT_EQ(entries[2]->Description.Str(), std::string("COLOURFUL      ") + '\x80');
    EXPECT_EQ(entries[3]->Description.Str(), "Invalid");
    EXPECT_EQ(entries[3]->SizeText.Str(), "16383    ");
    EXPECT_EQ(GamesFiles(), (std::vector<std::string>{"ABCDEFGH.ZIP", "BADTYPE.ZIP", "COLOUR.ZIP", "SHORT.ZIP"}));
}

TEST_P(BuildTest, LooseImagesArePackedThenCatalogued) {
    Tree.Write('C', "GAMES/AAA.GB", MakeCartImage("FIRST", 3));
    // A save with the same stem goes into the archive together with its image.
    Tree.Write('C', "GAMES/AAA.SAV", "battery");
    Tree.Write('C', "GAMES/BBB.GB", MakeCartImage("SECOND", 1));
    Start(FourEnters);
    BuildCatalogue();
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"AAA.zip     ", "BBB.zip     "}));
    EXPECT_EQ(Entries()[0]->Description.Str(), "FIRST");
    EXPECT_EQ(Entries()[1]->Description.Str(), "SECOND");
    // The loose files are gone once they are packed; the new archives have a lower-case extension.
    EXPECT_EQ(GamesFiles(), (std::vector<std::string>{"AAA.zip", "BBB.zip", "cartix.dsc"}));
    EXPECT_EQ(Members("AAA.zip"), (std::vector<std::string>{"AAA.GB", "AAA.SAV"}));
    EXPECT_EQ(Members("BBB.zip"), std::vector<std::string>{"BBB.GB"});
}

// The build takes the archives apart in a private folder of its own at the
// drive's root, or, where none can be made there (a read-only root), in
// the folder itself.
const bool Places[] = {false, true};
// The text labels failures, because both places are tried within one test.
const char* PlaceName(bool inPlace) { return inPlace ? "in place" : "in the private folder"; }

TEST_P(BuildTest, AnImageThatWasAlreadyLooseIsNeverDeleted) {
    for (bool inPlace : Places) {
        SCOPED_TRACE(PlaceName(inPlace));
        MakeCartArchive("KEEP", "ARCHIVED");
        Tree.Write('C', "GAMES/KEEP.GB", MakeCartImage("LOOSE", 1));
        Tree.Write('C', "GAMES/KEEP.SAV", "newer save");
        Start(FourEnters);
        // Without a packer the loose image cannot be packed over KEEP.ZIP, so it is still there
        // when the archive is unpacked.
        Config.PkzipPath = "C:\\UTIL\\MISSING.EXE";
        // A root without write permission keeps the build from making its private folder.
        if (inPlace) chmod(Tree.Host('C').c_str(), 0555);
        BuildCatalogue();
        // The permission is given back before the checks, so that the next pass can make its
        // folder again.
        chmod(Tree.Host('C').c_str(), 0755);
        EXPECT_EQ(GamesFiles(), (std::vector<std::string>{"KEEP.GB", "KEEP.SAV", "KEEP.ZIP", "cartix.dsc"}));
        EXPECT_EQ(Tree.Read('C', "GAMES/KEEP.SAV"), "newer save");
        ASSERT_EQ(Catalogue.EntryCount, 1);
        // In place PKUNZIP keeps the loose image, and that is what is read.
        EXPECT_EQ(Entries()[0]->Description.Str(), inPlace ? "LOOSE" : "ARCHIVED");
        // The private folder must be gone from the root after the build.
        EXPECT_EQ(Tree.List('C'), (std::vector<std::string>{"GAMES", "UTIL"}));
    }
}

// The archivers refuse such names as unknown switches; nothing may be lost.
// From the private folder PKUNZIP gets the archive's full path, which is no
// switch.
TEST_P(BuildTest, NamesThatLookLikeSwitchesLoseNothing) {
    for (bool inPlace : Places) {
        SCOPED_TRACE(PlaceName(inPlace));
        // PKZIP gets this name as it stands and refuses it, so the image stays loose in both
        // passes.
        Tree.Write('C', "GAMES/-M.GB", MakeCartImage("DASHED", 1));
        MakeArchive("-D.ZIP", {{"-D.GB", MakeCartImage("DASHED TOO", 1)}});
        Start(FourEnters);
        if (inPlace) chmod(Tree.Host('C').c_str(), 0555);
        BuildCatalogue();
        chmod(Tree.Host('C').c_str(), 0755);
        EXPECT_EQ(EntryNames(), inPlace ? std::vector<std::string>{} : std::vector<std::string>{"-D.ZIP      "});
        EXPECT_EQ(GamesFiles(), (std::vector<std::string>{"-D.ZIP", "-M.GB", "cartix.dsc"}));
        EXPECT_EQ(Members("-D.ZIP"), std::vector<std::string>{"-D.GB"});
    }
}

// The parameter doubles as the suffix of the test name, so a new value may hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Archivers, BuildTest, ::testing::Values("standin", "infozip"),
                         [](const auto& info) { return std::string(info.param); });

using CatalogueTest = CatalogueFixture;

TEST_F(CatalogueTest, ACdromListsItsImagesAndWritesNothing) {
    Tree.AddDrive('D', true);
    Tree.Write('D', "GAMES/ALPHA.GB", MakeCartImage("ON DISC", 1));
    Tree.Write('D', "GAMES/BETA.GB", MakeCartImage("ALSO", 0x20));
    Tree.Write('D', "GAMES/GAMMA.ZIP", "not looked at");
    // Archivers that would leave a trace if they ran.
    std::string marker = Tree.Root + "/ran";
    // The script adds a line to the marker file at each run, so a missing marker proves that
    // neither archiver was started.
    WriteScript(Tree.Host('C', "UTIL/ZIPPER.EXE"), "echo ran >> " + Quoted(marker) + "\n");
    // StartOn is used instead of Start because the folder to list is on D:, not C:\GAMES.
    StartOn(FourEnters);
    Config.PkzipPath = "C:\\UTIL\\ZIPPER.EXE";
    Config.PkunzipPath = "C:\\UTIL\\ZIPPER.EXE";
    ASSERT_EQ(ChDir("D:\\GAMES"), DosOk);
    BuildCatalogue();
    EXPECT_TRUE(State.CdromMode);
    // The drives stay in the list here: on a CD nothing is saved, so the weeding that would drop
    // them does not happen.
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"ALPHA.GB    ", "BETA.GB     ", "C:          ", "D:          "}));
    EXPECT_EQ(Catalogue.ListFirst->Description.Str(), "ON DISC");
    EXPECT_EQ(Catalogue.ListFirst->SizeText.Str(), "32768    ");
    EXPECT_EQ(Catalogue.ListFirst->Next->Description.Str(), "Invalid");
    EXPECT_EQ(Tree.List('D', "GAMES"), (std::vector<std::string>{"ALPHA.GB", "BETA.GB", "GAMMA.ZIP"}));
    // access gives 0 for an existing file, so any other result means there is no marker.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(CatalogueTest, InDebugModeTheShellUnpacksInViewAndAKeyIsAwaited) {
    Tree.InstallStandardTools();
    MakeArchive("GAME.ZIP", {{"GAME.GB", MakeCartImage("SHELLED", 1)}});
    // A fixed amount makes the shell's memory line predictable. The variable is removed after the
    // scan so that it does not reach later tests.
    setenv("CARTIX_FREE_MEMORY", "300000", 1);
    // One key for the single archive: the debug wait takes it.
    Start("x");
    State.DebugMode = true;
    ScanFiles("*.zip", false);
    unsetenv("CARTIX_FREE_MEMORY");
    // The archive is given with its full path, followed by the one member that is wanted.
    EXPECT_EQ(RowsReading("C:\\UTIL\\PKUNZIP.EXE C:\\GAMES\\GAME.ZIP GAME.GB"), 1);
    EXPECT_EQ(RowsReading("300000 bytes of memory available at shell"), 1);
    ASSERT_EQ(Catalogue.EntryCount, 1);
    EXPECT_EQ(Catalogue.ListFirst->Description.Str(), "SHELLED");
    EXPECT_EQ(GamesFiles(), std::vector<std::string>{"GAME.ZIP"});
}

// Every progress message of a build, in order (the debug log takes both
// levels), and only the normal ones on the screen outside debug mode.
TEST_F(CatalogueTest, TheBuildLogsEachStepAtItsLevel) {
    Tree.InstallStandardTools();
    MakeCartArchive("ALPHA", "ALPHA QUEST", 3);
    MakeArchive("NOCART.ZIP", {{"NOTES.TXT", "no cart in here"}});
    Tree.Write('C', "GAMES/LOOSE.GB", MakeCartImage("LOOSE ONE", 1));
    Tree.MakeDir('C', "GAMES/SUB");
    Start(FourEnters);
    std::string screens = Tree.Root + "/screens";
    setenv("CARTIX_SCREEN_LOG", screens.c_str(), 1);
    // The console is restarted while the variable is set, so that it picks up the dump file;
    // afterwards the variable can go.
    ConsoleStop();
    ConsoleStart();
    unsetenv("CARTIX_SCREEN_LOG");
    State.LogSilenced = false;
    State.DebugLogFile = true;
    // The log lies in the root because a file in C:\GAMES would be found by the scan and add
    // messages of its own.
    ASSERT_EQ(DosCreate("C:\\TESTING.TST", State.DebugLog), DosOk);
    BuildCatalogue();
    // The log is closed before it is read back, so that all of it is in the file.
    ASSERT_EQ(DosClose(State.DebugLog), DosOk);
    State.DebugLogFile = false;

    // Each file found gives the same two debug lines, and on a first build the answer is FALSE.
    auto checking = [](const std::string& name) {
        return std::vector<std::string>{"!! Found file:" + name,
                                        "!! Checking if " + name + " exists in data ... FALSE"};
    };
    std::vector<std::string> expected = {"!! Resetting Dirs ...", "!! Resetting variables ...",
                                         "Reading in descript.ion ...", "Reading dirs ...", "!! Getting files ..."};
    auto add = [&](const std::vector<std::string>& lines) {
        expected.insert(expected.end(), lines.begin(), lines.end());
    };
    add(checking("."));
    // Both dot entries are found, but just the parent is stored, so SUB gets position 2.
    add(checking(".."));
    add({"!! Adding dir \"..          \" @ position:1"});
    add(checking("ALPHA.ZIP"));
    add(checking("LOOSE.GB"));
    add(checking("NOCART.ZIP"));
    add(checking("SUB"));
    add({"!! Adding dir \"SUB         \" @ position:2", "Scanning for GB Carts to zip ...",
         "Found GB File: LOOSE.GB Zipping it up ...", "Scanning for ZIPs ...", "!! Getting files ..."});
    // The second scan sees LOOSE.zip, made from LOOSE.GB a moment ago, and no directories any
    // more.
    add(checking("ALPHA.ZIP"));
    add({"Found cart: ALPHA.ZIP  Unzipping ...", "Valid cart of Type:RWB1.  Description:ALPHA QUEST     ",
         "Adding cart ALPHA.ZIP at position 1"});
    add(checking("LOOSE.zip"));
    add({"Found cart: LOOSE.zip  Unzipping ...", "Valid cart of Type:R..1.  Description:LOOSE ONE       ",
         "Adding cart LOOSE.zip at position 2"});
    add(checking("NOCART.ZIP"));
    add({"Found cart: NOCART.ZIP  Unzipping ...", "This is not a Cartix Cart ZIP File ... skipping ...",
         "Sorting dirs ...", "Sorting carts ...", "Reading disk drives ...", "!! Adding C: to data ...",
         "Writing to DESCRIPT.ION ...", "!! Weeding files ...", "!! Filename:ALPHA.ZIP    file is kept",
         "!! Filename:LOOSE.zip    file is kept", "!! Files:C:           file is del'd", "Drawing screen ..."});
    std::string wanted;
    for (const std::string& line : expected) wanted += line + "\r\n";
    EXPECT_EQ(Tree.Read('C', "TESTING.TST"), wanted);

    // The screen at each wait for Enter: every normal message logged before
    // the last wait (all but "Drawing screen ..."), and no debug one.
    std::string shown;
    for (const ScreenDump& dump : ParseDumpLog(ReadHostFile(screens)))
        for (int row = 1; row <= ScreenRows; ++row) shown += dump.Row(row) + "\n";
    EXPECT_EQ(shown.find("!! "), std::string::npos);
    // The last message comes after the last wait, so no dump can contain it.
    expected.pop_back();
    for (const std::string& line : expected)
        if (line.rfind("!! ", 0) != 0) {
            // The condition above tests the start of the line: rfind from position 0 matches
            // nowhere else. Lines that begin with the debug mark are skipped.
            EXPECT_NE(shown.find(line), std::string::npos) << line;
        }
}

// The archivers get exactly their argument texts; in debug mode PKZIP runs
// in view and a key is awaited after each image.
TEST_F(CatalogueTest, TheArchiversGetTheirArgumentTexts) {
    std::string record = Tree.Root + "/arguments";
    // The recorder writes its arguments as one line per run and does nothing else, so the images
    // stay loose and the second packing repeats the first.
    WriteScript(Tree.Host('C', "UTIL/RECORD.EXE"), "echo \"$*\" >> " + Quoted(record) + "\n");
    Tree.Write('C', "GAMES/AAA.GB", MakeCartImage("FIRST", 1));
    Tree.Write('C', "GAMES/bbb.gb", MakeCartImage("SECOND", 1));
    Tree.Write('C', "GAMES/CART.ZIP", "not unpacked by a recorder");
    // Two images take x and y in debug mode. If z is then the next key, there were exactly two
    // waits.
    Start("xyz");
    Config.PkzipPath = "C:\\UTIL\\RECORD.EXE";
    Config.PkunzipPath = "C:\\UTIL\\RECORD.EXE";
    PackLooseCarts();
    EXPECT_EQ(RowsReading("Gameboy carts have been found, please wait ..."), 2);
    ScanFiles("*.zip", false);
    State.DebugMode = true;
    PackLooseCarts();
    EXPECT_EQ(ReadKey(), 'z');
    // The save is named even though none exists, and the image name keeps its own case: bbb.gb
    // beside AAA.GB.
    const std::string packing = "-mex AAA.zip AAA.GB AAA.sav\n-mex bbb.zip bbb.gb bbb.sav\n";
    EXPECT_EQ(ReadHostFile(record), packing + "C:\\GAMES\\CART.ZIP CART.GB\n" + packing);
}

TEST_F(CatalogueTest, WeedingDropsDrivesAndVanishedFiles) {
    Tree.Write('C', "A.ZIP", "archive");
    // The old file has three records, so a result of 58 bytes shows that it was cut and not just
    // overwritten at the start.
    Tree.Write('C', "cartix.dsc", std::string(3 * DescriptionRecordSize, 'x'));
    StartOn("<Enter>");
    State.LogSilenced = false;
    State.DebugMode = true;
    // One entry has a file, one has lost its file, and one is a drive.
    for (const char* name : {"A.ZIP", "GONE.ZIP", "C:"}) {
        AppendEntry();
        Catalogue.EntryCursor->Name = PadRight(name, 12);
        Catalogue.EntryCursor->TypeCode = "R...";
        ++Catalogue.EntryCount;
    }
    SaveDescriptions();
    EXPECT_EQ(Catalogue.EntryCount, 1);
    ASSERT_NE(Catalogue.ListFirst, nullptr);
    // The entry that is kept stood first, so its link has to be ended when the two behind it go.
    EXPECT_EQ(Catalogue.ListFirst->Next, nullptr);
    std::vector<std::string> rows;
    // Nine rows cover the eight lines expected and an empty one, so an extra message fails the
    // comparison.
    for (int row = 1; row <= 9; ++row) rows.push_back(TrimRight(ScreenRow(row)).Str());
    auto padded = [](const char* name) { return PadRight(name, 12).Str(); };
    EXPECT_EQ(rows,
              (std::vector<std::string>{
                  "!! Weeding files ...", padded("A.ZIP") + "|TRUE", "!! Filename:" + padded("A.ZIP") + " file is kept",
                  padded("GONE.ZIP") + "|FALSE", "!! Files:" + padded("GONE.ZIP") + " file is del'd",
                  padded("C:") + "|FALSE", "!! Files:" + padded("C:") + " file is del'd", "A.ZIP", ""}));
    std::string dsc = Tree.Read('C', "cartix.dsc");
    ASSERT_EQ(dsc.size(), 58u);
    EXPECT_EQ(dsc.substr(0, 6),
              "\x0C"
              "A.ZIP");
    // The single record has no successor, so its number is 0.
    EXPECT_EQ(dsc.substr(54), std::string(4, '\0'));
}

TEST_F(CatalogueTest, AReadOnlyDescriptionFileStopsWithError5) {
    Tree.Write('C', "cartix.dsc", "");
    // Without write permission DOS refuses to open the file for writing, and error 5 means access
    // denied.
    chmod(Tree.Host('C', "cartix.dsc").c_str(), 0444);
    StartOn("<Enter>");
    try {
        SaveDescriptions();
        // Reached when nothing was thrown; without it a save that went through would pass the
        // test.
        FAIL() << "no I/O error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code, 5);
    }
}

TEST_F(CatalogueTest, TheHundredAndFirstDirectoryIsNotStored) {
    // Starting at 1000 gives every name four digits, so their alphabetical order is also their
    // numeric order.
    for (int i = 0; i < 101; ++i) Tree.MakeDir('C', "MANY/D" + std::to_string(1000 + i));
    StartOn("");
    ASSERT_EQ(ChDir("C:\\MANY"), DosOk);
    State.LogSilenced = false;
    State.DebugMode = true;
    ScanFiles("*.*", true);
    EXPECT_EQ(Catalogue.DirCount, 100);
    // The parent takes the first of the 100 places and D1000 to D1098 the other 99. D1099 and
    // D1100 find the table full.
    EXPECT_EQ(Catalogue.DirTable[99].Str(), "D1098       ");
    EXPECT_EQ(RowsReading("!! Too many dirs, skipping D1100"), 1);
}
}  // namespace
