// The cart run and the per-cart settings file, in-process on a temporary
// drive tree. PKUNZIP and PKZIP are small scripts over Info-ZIP unzip and zip;
// the emulator is the emulator test double, which records what it was given.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "browser/selection.h"
#include "catalogue/entry.h"
#include "launch/cartrun.h"
#include "launch/settings.h"
#include "progress/state.h"
#include "schemes/scheme.h"
#include "support/archives.h"
#include "support/unit.h"

namespace {

// One run recorded by the emulator double.
struct EmulatorRun {
    std::vector<std::string> Argv;
    std::string Cwd;
    bool HasSettings = false, HasSave = false;
    std::string Settings, Save;
};

// Reads "settings NAME SIZE" + bytes, or "settings none", at `at`.
bool ReadRecordedFile(const std::string& log, std::size_t& at, const std::string& label, std::string& bytes) {
    // at must stand on the header line. For "save TETRIS.SAV 8" the size is read after the last
    // blank, the next 8 bytes are taken whatever line ends they hold, and at moves on by 9, past
    // the line end that closes them. With "none", at is past the header and bytes stays as it was.
    std::size_t eol = log.find('\n', at);
    std::string header = log.substr(at, eol - at);
    at = eol + 1;
    if (header == label + " none") return false;
    std::size_t size = std::stoul(header.substr(header.rfind(' ') + 1));
    bytes = log.substr(at, size);
    at += size + 1;
    return true;
}

std::vector<EmulatorRun> ReadEmulatorLog(const std::string& path) {
    std::string log = ReadHostFile(path);
    std::vector<EmulatorRun> runs;
    std::size_t at = 0;
    // The log holds one record per run. Its parts have to be read in the order written, since each
    // read leaves at on the start of the next. After the last "end" line at equals log.size(),
    // which stops the loop.
    while (at < log.size()) {
        EmulatorRun run;
        at = log.find('\n', at) + 1;  // "emulator-double"
        while (log.compare(at, 6, "argv: ") == 0) {
            std::size_t eol = log.find('\n', at);
            run.Argv.push_back(log.substr(at + 6, eol - at - 6));
            at = eol + 1;
        }
        std::size_t eol = log.find('\n', at);
        run.Cwd = log.substr(at + 5, eol - at - 5);
        at = eol + 1;
        run.HasSettings = ReadRecordedFile(log, at, "settings", run.Settings);
        run.HasSave = ReadRecordedFile(log, at, "save", run.Save);
        at = log.find('\n', at) + 1;  // "end"
        runs.push_back(run);
    }
    return runs;
}

// Takes a drive and a path on it. The body needs the "::" because this function hides the global
// one of the same name inside the namespace.
void WriteScript(const DriveTree& tree, char drive, const std::string& relative, const std::string& body) {
    ::WriteScript(tree.Host(drive, relative), body + "\n");
}

class LaunchTest : public DosTest {
protected:
    std::string EmulatorLog;
    std::string Games;  // host folder of D:\GAMES

    // The order matters: the base class sets up first, and the drive and folder have to be there
    // before Restart changes into them. The save variable is cleared so that a run makes a save
    // just where a test asks for one.
    void SetUp() override {
        DosTest::SetUp();
        Tree.AddDrive('D');
        Tree.MakeDir('D', "GAMES");
        Games = Tree.Host('D', "GAMES");
        InstallInfoZipArchivers(Tree);
        Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-double");
        EmulatorLog = Tree.Root + "/emulator.log";
        setenv("CARTIX_EMULATOR_LOG", EmulatorLog.c_str(), 1);
        unsetenv("CARTIX_EMULATOR_SAVE");
        Restart("");
    }
    void TearDown() override {
        unsetenv("CARTIX_EMULATOR_LOG");
        unsetenv("CARTIX_EMULATOR_SAVE");
        DosTest::TearDown();
    }
    // Starts on the tree with `keys`, in D:\GAMES, with one cart entry.
    void Restart(const std::string& keys, const std::string& name = "TETRIS.ZIP", const std::string& title = "TETRIS") {
        StartOn(keys);
        Config.EmulatorPath = "C:\\UTIL\\VGB-DOS.EXE";
        Config.PkunzipPath = "C:\\UTIL\\PKUNZIP.EXE";
        Config.PkzipPath = "C:\\UTIL\\PKZIP.EXE";
        // If the change of directory fails, the assertion returns from Restart and no entry is
        // added.
        ASSERT_EQ(ChDir("D:\\GAMES"), DosOk);
        AppendEntry();
        // AppendEntry leaves EntryCursor on the new entry. The name is filled up with blanks to
        // the 12 characters of a full 8.3 name.
        Catalogue.EntryCursor->Name = PadRight(name, 12);
        Catalogue.EntryCursor->Description = title;
        Catalogue.EntryCount = 1;
        Browser.TopEntry = 1;
        Browser.CursorRow = 1;
    }
    void Run(const std::string& options = "-sound 0 -verbose 0 -video 1") {
        CartRun(Config, GenieCodes, options, *Catalogue.EntryCursor);
    }
    // An archive in D:\GAMES made by Info-ZIP from the given members.
    void MakeArchive(const std::string& archive, const ArchiveMembers& members) {
        MakeZip(Games + "/" + archive, members);
    }
    std::string Member(const std::string& archive, const std::string& member) {
        return ZipMember(Games + "/" + archive, member);
    }
    std::vector<std::string> Members(const std::string& archive) { return ZipMembers(Games + "/" + archive); }
    std::string ScreenText() {
        std::string s;
        for (int row = 1; row <= ScreenRows; ++row) s += ScreenRow(row) + "\n";
        return s;
    }
};

using Files = std::vector<std::string>;

// Blanks round the title are ignored, its case is not: "saga3" gets nothing. The extras begin with
// a blank, so they can be put straight behind other options.
TEST(GameExtras, ChosenByTrimmedTitleCaseSensitively) {
    struct Case {
        const char* Title;
        const char* Extras;
    } cases[] = {
        {"SAGA3", " -vperiod 5000"},
        {"  SAGA3 ", " -vperiod 5000"},
        {"saga3", ""},
        {"METROID2", " -nodelay -vperiod 9000"},
        {"TETRIS", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(GameExtras(c.Title).Str(), c.Extras) << "title \"" << c.Title << "\"";
}

using SettingsTest = DosTest;

// -nodelay takes no value; paired like the rest it would swallow -vperiod and leave 9000 alone on
// a line. The last case ends in -video without a value, and that option is left out of the file.
TEST_F(SettingsTest, OptionLinesPairOptionsWithValuesAndValuelessOptionsStandAlone) {
    struct Case {
        const char* Options;
        const char* Lines;
    } cases[] = {
        {"-sound 0 -verbose 2 -video 1", "-sound 0\r\n-verbose 2\r\n-video 1\r\n"},
        {"-sound 1 -verbose 0 -video 3 -stereo normal -volume 15 -vperiod 5000",
         "-sound 1\r\n-verbose 0\r\n-video 3\r\n-stereo normal\r\n-volume 15\r\n-vperiod 5000\r\n"},
        {"-sound 0 -verbose 0 -video 1 -nodelay -vperiod 9000",
         "-sound 0\r\n-verbose 0\r\n-video 1\r\n-nodelay\r\n-vperiod 9000\r\n"},
        {"-sound 0 -verbose 0 -video", "-sound 0\r\n-verbose 0\r\n"},
    };
    for (auto& c : cases) {
        // The name comes with its padding, and the settings file is named by its stem. The cases
        // share one file, so each write has to replace the one before.
        WriteCartSettings("TETRIS.ZIP  ", c.Options, GenieCodes);
        EXPECT_EQ(Tree.Read('C', "TETRIS.CFG"), c.Lines) << c.Options;
    }
}

TEST_F(SettingsTest, GenieAndColourLinesFollowTheOptions) {
    GenieCodeList genie;
    genie.Slots[0] = "-cheat 00A-17B-C49";
    genie.Slots[1] = "-cheat 3E7-F0B";
    // Lies beyond Count, which decides how many slots are written whatever the slots hold.
    genie.Slots[2] = "-cheat never-written";
    genie.Count = 2;
    State.SchemeChosen = true;
    const char* colours[] = {"FFFFFF", "AAAAAA", "555555", "000000", "FF0000", "00FF00", "0000FF", "FFFF00",
                             "00FFFF", "FF00FF", "123456", "654321", "ABCDEF", "FEDCBA", "0F0F0F", "F0F0F0"};
    for (int i = 0; i < SchemeColourCount; ++i) CurrentScheme.Colours[i] = colours[i];

    WriteCartSettings("ZELDA.ZIP   ", "-sound 0 -verbose 0 -video 1", genie);

    std::string expected = "-sound 0\r\n-verbose 0\r\n-video 1\r\n-cheat 00A-17B-C49\r\n-cheat 3E7-F0B\r\n";
    const char* prefixes[] = {"-c0",  "-c1",  "-c2",  "-c3",  "-bc0", "-bc1", "-bc2", "-bc3",
                              "-sc0", "-sc1", "-sc2", "-sc3", "-wc0", "-wc1", "-wc2", "-wc3"};
    // The colours go out in four groups of four, in the order of the prefixes: number 4 is written
    // as "-bc0 FF0000". Both arrays need SchemeColourCount elements.
    for (int i = 0; i < SchemeColourCount; ++i) expected += std::string(prefixes[i]) + " " + colours[i] + "\r\n";
    EXPECT_EQ(Tree.Read('C', "ZELDA.CFG"), expected);
}

TEST_F(SettingsTest, ReplacesAnOlderLongerFile) {
    // Longer than the new text, so a file written over without being cut would keep a tail of x.
    Tree.Write('C', "TETRIS.CFG", std::string(500, 'x'));
    WriteCartSettings("TETRIS.ZIP  ", "-sound 0 -verbose 0 -video 1", GenieCodes);
    EXPECT_EQ(Tree.Read('C', "TETRIS.CFG"), "-sound 0\r\n-verbose 0\r\n-video 1\r\n");
}

TEST_F(SettingsTest, ADriveThatCannotBeWrittenIsNoError) {
    Tree.AddDrive('E', true);
    // Starts again now that drive E is in the tree, so that the program can change to it.
    StartOn("");
    ASSERT_EQ(ChDir("E:\\"), DosOk);
    EXPECT_NO_THROW(WriteCartSettings("TETRIS.GB   ", "-sound 0 -verbose 0 -video 1", GenieCodes));
    EXPECT_EQ(Tree.List('E'), Files{});
}

TEST_F(LaunchTest, RunWithSaveGivesTheEmulatorTheImageAndPacksTheNewSave) {
    // A run unpacks image and save, writes the settings, gives the emulator the image's name
    // alone, packs the new save into the archive and deletes the loose files, the settings file
    // among them. That is why the folder ends with just the archive.
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "tetris image"}, {"TETRIS.SAV", "old save"}});
    setenv("CARTIX_EMULATOR_SAVE", "new save", 1);

    Run();

    auto runs = ReadEmulatorLog(EmulatorLog);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Argv, Files{"TETRIS.GB"});
    EXPECT_EQ(runs[0].Cwd, Games);
    EXPECT_EQ(runs[0].Settings, "-sound 0\r\n-verbose 0\r\n-video 1\r\n");
    EXPECT_EQ(runs[0].Save, "old save");
    EXPECT_EQ(Tree.List('D', "GAMES"), Files{"TETRIS.ZIP"});
    EXPECT_EQ(Member("TETRIS.ZIP", "TETRIS.SAV"), "new save");
    EXPECT_EQ(Member("TETRIS.ZIP", "TETRIS.GB"), "tetris image");
    EXPECT_EQ(ScreenText().find("exists"), std::string::npos);
}

TEST_F(LaunchTest, RunWithoutSaveLeavesOnlyTheArchiveOrPacksANewSave) {
    // The first run finds no save and makes none, so the archive keeps its one member; the second
    // makes one, which is added.
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "tetris image"}});
    Run();
    auto runs = ReadEmulatorLog(EmulatorLog);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].HasSave);
    EXPECT_EQ(Tree.List('D', "GAMES"), Files{"TETRIS.ZIP"});
    EXPECT_EQ(Members("TETRIS.ZIP"), Files{"TETRIS.GB"});

    setenv("CARTIX_EMULATOR_SAVE", "first save", 1);
    Run();
    EXPECT_EQ(Tree.List('D', "GAMES"), Files{"TETRIS.ZIP"});
    EXPECT_EQ(Member("TETRIS.ZIP", "TETRIS.SAV"), "first save");
    EXPECT_EQ(ScreenText().find("exists"), std::string::npos);
}

TEST_F(LaunchTest, TitleExtrasReachTheSettingsFile) {
    MakeArchive("METROID2.ZIP", {{"METROID2.GB", "metroid"}});
    // Restart puts the next cart into the entry. The emulator's log goes on, so both runs are read
    // from it at the end.
    Restart("", "METROID2.ZIP", "METROID2");
    Run();
    MakeArchive("SAGA3.ZIP", {{"SAGA3.GB", "saga"}});
    Restart("", "SAGA3.ZIP", " SAGA3  ");
    Run("-sound 1 -verbose 0 -video 1 -stereo normal -volume 15");

    auto runs = ReadEmulatorLog(EmulatorLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Argv, Files{"METROID2.GB"});
    EXPECT_EQ(runs[0].Settings, "-sound 0\r\n-verbose 0\r\n-video 1\r\n-nodelay\r\n-vperiod 9000\r\n");
    EXPECT_EQ(runs[1].Settings,
              "-sound 1\r\n-verbose 0\r\n-video 1\r\n-stereo normal\r\n-volume 15\r\n-vperiod 5000\r\n");
    EXPECT_EQ(Tree.List('D', "GAMES"), (Files{"METROID2.ZIP", "SAGA3.ZIP"}));
}

TEST_F(LaunchTest, FailedPackingAsksAndNKeepsTheSaveWhichTheNextRunUses) {
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "tetris image"}, {"TETRIS.SAV", "old save"}});
    // This PKZIP fails without touching a file, so the save stays loose and the question comes up.
    WriteScript(Tree, 'C', "UTIL/PKZIP.EXE", "exit 1");
    setenv("CARTIX_EMULATOR_SAVE", "newer save", 1);
    // x and <Up> are no answers and are passed over; n stays in the program. None is echoed:
    // "Quit? " is six characters and the cursor is still in column 7.
    Restart("x<Up>n");

    Run();

    EXPECT_EQ(ScreenRow(1).substr(0, 35), "TETRIS.SAV for some reason, exists.");
    EXPECT_EQ(ScreenRow(2).substr(0, 37), "This should not be, PKZIP didn't run.");
    EXPECT_EQ(ScreenRow(3).substr(0, 29), "Possibly due to out of memory");
    EXPECT_EQ(ScreenRow(4).substr(0, 56), "The TETRIS.SAV will not be deleted, and you can quit now");
    EXPECT_EQ(ScreenRow(5).substr(0, 24), "by pushing Y else push N");
    EXPECT_EQ(ScreenRow(6).substr(0, 7), "Quit?  ");
    EXPECT_EQ(WhereX(), 7);
    EXPECT_EQ(Tree.List('D', "GAMES"), (Files{"TETRIS.SAV", "TETRIS.ZIP"}));
    EXPECT_EQ(Tree.Read('D', "GAMES/TETRIS.SAV"), "newer save");

    // The next run gets the loose, newer save, not the archive's older copy.
    InstallInfoZipArchivers(Tree);
    // With a working packer again and no new save from the emulator, "newer save" can come only
    // from the loose file. It must win over the archive's "old save", or the player's progress
    // would be lost.
    unsetenv("CARTIX_EMULATOR_SAVE");
    Restart("");
    Run();
    auto runs = ReadEmulatorLog(EmulatorLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].Save, "newer save");
    EXPECT_EQ(Tree.List('D', "GAMES"), Files{"TETRIS.ZIP"});
    EXPECT_EQ(Member("TETRIS.ZIP", "TETRIS.SAV"), "newer save");
}

TEST_F(LaunchTest, YAtTheQuestionEndsTheProgramAtOnceWithTheSaveKept) {
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "tetris image"}});
    WriteScript(Tree, 'C', "UTIL/PKZIP.EXE", "exit 1");
    setenv("CARTIX_EMULATOR_SAVE", "the save", 1);
    Restart("y");
    // The run takes place in a child process, so its exit does not end the test; the files it
    // leaves are on the same tree and can be checked from here.
    EXPECT_EXIT(Run(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(Tree.Read('D', "GAMES/TETRIS.SAV"), "the save");
}

TEST_F(LaunchTest, AnImageThatWasLooseBeforeTheRunIsKept) {
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "archived image"}});
    // The archive's copy must not replace an image that was already there, and the deleting after
    // the run must pass it over.
    Tree.Write('D', "GAMES/TETRIS.GB", "loose image");
    Run();
    EXPECT_EQ(Tree.List('D', "GAMES"), (Files{"TETRIS.GB", "TETRIS.ZIP"}));
    EXPECT_EQ(Tree.Read('D', "GAMES/TETRIS.GB"), "loose image");
}

TEST_F(LaunchTest, ProgressMessagesWhenLogging) {
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "tetris image"}});
    State.LogSilenced = false;
    Run();
    // The name is printed with its padding: 14 characters of text, 12 of name and a blank make 27.
    EXPECT_EQ(ScreenRow(1).substr(0, 27), "Uncompressing TETRIS.ZIP   ");
    // unzip's word on the save it did not find, where DOS would have shown it.
    EXPECT_EQ(ScreenRow(2).substr(0, 30), "caution: filename not matched:");
    EXPECT_EQ(ScreenRow(3).substr(0, 27), "Adding new .SAV to ZIP ... ");
}

TEST_F(LaunchTest, DebugModeWaitsForAKeyAfterUnpacking) {
    MakeArchive("TETRIS.ZIP", {{"TETRIS.GB", "tetris image"}});
    State.DebugMode = true;
    // The empty script turns the wait for a key into exit code 125, which shows that the program
    // does wait.
    EXPECT_EXIT(Run(), testing::ExitedWithCode(125), "key script exhausted");
    // That run ended before the image it unpacked was deleted.
    std::remove(Tree.Host('D', "GAMES/TETRIS.GB").c_str());

    // <Home> is two bytes, a zero and 0x47. If the wait took just the first, the second would be
    // left for the next key read.
    Restart("<Home>");
    State.DebugMode = true;
    Run();
    // One record, not two: the run that ended at the wait had not yet started the emulator.
    EXPECT_EQ(ReadEmulatorLog(EmulatorLog).size(), 1u);
    EXPECT_FALSE(KeyPressed()) << "the extended key is read whole";
    EXPECT_EQ(Tree.List('D', "GAMES"), Files{"TETRIS.ZIP"});
}

TEST_F(LaunchTest, CdromRunStartsTheImageOnTheDiscAndWritesNothing) {
    Tree.AddDrive('E', true);
    Tree.Write('E', "GAMES/TETRIS.GB", "disc image");
    Tree.Write('E', "GAMES/ZELDA.GB", "disc image 2");
    Tree.Write('E', "GAMES/ZELDA.CFG", "disc settings");
    // Archivers that leave a mark when they are started at all.
    std::string mark = Tree.Host('C', "ARCHIVER.RAN");
    WriteScript(Tree, 'C', "UTIL/PKUNZIP.EXE", "echo unzip >> " + mark);
    WriteScript(Tree, 'C', "UTIL/PKZIP.EXE", "echo zip >> " + mark);
    setenv("CARTIX_EMULATOR_SAVE", "a save", 1);
    Restart("", "TETRIS.GB", "TETRIS");
    // Has to follow Restart, which changes to D:\GAMES.
    ASSERT_EQ(ChDir("E:\\GAMES"), DosOk);
    State.CdromMode = true;

    Run();
    // The name is changed in place, as another Restart would leave the disc's folder.
    Catalogue.EntryCursor->Name = PadRight("ZELDA.GB", 12);
    EXPECT_NO_THROW(Run());

    auto runs = ReadEmulatorLog(EmulatorLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Argv, Files{"TETRIS.GB"});
    EXPECT_EQ(runs[0].Cwd, Tree.Host('E', "GAMES"));
    // A run in this mode writes no settings, so the emulator finds them just where the disc holds
    // a file of its own, as with ZELDA.CFG.
    EXPECT_FALSE(runs[0].HasSettings);
    EXPECT_EQ(runs[1].Settings, "disc settings");
    EXPECT_EQ(Tree.List('E', "GAMES"), (Files{"TETRIS.GB", "ZELDA.CFG", "ZELDA.GB"}));
    EXPECT_EQ(Tree.Read('E', "GAMES/TETRIS.GB"), "disc image");
    EXPECT_FALSE(Tree.Exists('C', "ARCHIVER.RAN"));
}

}  // namespace
