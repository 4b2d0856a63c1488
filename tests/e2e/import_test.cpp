// cartix-import run on a host collection: the table it prints, the archives
// it writes (read back by Info-ZIP unzip and by Cartix, whose catalogue
// lists them and whose cart run hands the save over and packs it back), the
// collection left as it was, and a second run that writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder under `root`: its bytes, mode and time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        lstat(entry.path().c_str(), &st);
        std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec);
        if (entry.is_regular_file()) state += " " + ReadHostFile(entry.path());
        files[fs::relative(entry.path(), root).string()] = state;
    }
    return files;
}

// The table row (trailing blanks dropped) whose source column is `source`.
std::string RowOf(const std::string& table, const std::string& source) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(source + "  ", 0) == 0) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            return line;
        }
    return "(no row for " + source + ")";
}

// The (archive name, title) pairs of a cartix.dsc, record by record.
std::vector<std::pair<std::string, std::string>> Described(const std::string& dsc) {
    std::vector<std::pair<std::string, std::string>> records;
    for (std::size_t at = 0; at + 58 <= dsc.size(); at += 58)
        records.emplace_back(dsc.substr(at + 1, static_cast<unsigned char>(dsc[at])),
                             dsc.substr(at + 30, static_cast<unsigned char>(dsc[at + 29])));
    return records;
}

struct ImportTest : ::testing::Test {
    DriveTree Tree;
    std::string Collection, Games;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        Tree.MakeDir('D', "GAMEBOY");
        Collection = Tree.Root + "/collection";
        Games = Tree.Host('D', "GAMEBOY/GAMES");
        fs::create_directories(Collection);
    }
    void Put(const std::string& relative, const std::string& bytes) {
        fs::create_directories(fs::path(Collection + "/" + relative).parent_path());
        WriteHostFile(Collection + "/" + relative, bytes);
    }
    // An Info-ZIP archive in the collection holding the named members.
    void Zip(const std::string& archive, const ArchiveMembers& members) {
        MakeZip(Collection + "/" + archive, members);
    }
    RunResult Import(std::vector<std::string> args) {
        RunOptions o;
        o.Args = std::move(args);
        return RunHeadless(Tree, BuiltProgram("cartix-import"), o);
    }
    std::string Unzip(const std::string& options, const std::string& archive, const std::string& member = "") {
        return ShellOutput("unzip " + options + " " + Quoted(Games + "/" + archive) +
                           (member.empty() ? "" : " " + Quoted(member)) + " 2>&1");
    }
};

TEST_F(ImportTest, ACollectionComesInWithItsSavesAndCartixCataloguesAndRunsIt) {
    Put("Alleyway (World).gb", MakeCartImage("ALLEYWAY", 3));
    Put("Alleyway (World).sav", "alley save");
    Put("Color/Pokémon - Yellow Version (USA, Europe) (GBC,SGB Enhanced).GBC",
        MakeCartImage("POKEMON YELLOW", 3, 65536));
    Put("Color/Pokémon - Yellow Version (USA, Europe) (GBC,SGB Enhanced).SRM", "yellow save");
    Zip("Kirby's Dream Land (USA, Europe).zip",
        {{"Kirby's Dream Land (USA, Europe).gb", MakeCartImage("KIRBY DREAM LAND", 1)},
         {"Kirby's Dream Land (USA, Europe).sav", "kirby save"},
         {"readme.txt", "dumped by someone"}});
    Zip("Two Carts.zip", {{"a.gb", MakeCartImage("A", 0)}, {"b.gb", MakeCartImage("B", 0)}});
    Zip("Damaged.zip", {{"Damaged.gb", MakeCartImage("DAMAGED", 0)}});
    std::string damaged = ReadHostFile(Collection + "/Damaged.zip");
    WriteHostFile(Collection + "/Damaged.zip", damaged.substr(0, damaged.size() / 2));
    Put("Not A Cart (World).gb", std::string(32768, 'x'));
    Put("Not A Cart (World).sav", "save of no cart");
    Put("it's $(touch PWNED) & \"quoted\"; `x`.sgb", MakeCartImage("SHELL", 0));
    Put("Orphan.srm", "no image");
    const auto before = Snapshot(Collection);

    RunResult r = Import({Collection, Games});
    ASSERT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    const std::string& t = r.Stdout;
    EXPECT_NE(RowOf(t, "Alleyway (World).gb")
                  .find("  ALLEYW~1.ZIP  ALLEYWAY          MBC1+RAM+BATTERY      yes   "
                        "imported, save from Alleyway (World).sav"),
              std::string::npos);
    EXPECT_NE(RowOf(t, "Color/Pokémon - Yellow Version (USA, Europe) (GBC,SGB Enhanced).GBC")
                  .find("POK_MO~1.ZIP  POKEMON YELLOW    MBC1+RAM+BATTERY      yes   imported, save from Pokémon"),
              std::string::npos);
    EXPECT_NE(RowOf(t, "Kirby's Dream Land (USA, Europe).zip")
                  .find("KIRBY'~1.ZIP  KIRBY DREAM LAND  MBC1                  yes   imported, save from "
                        "Kirby's Dream Land (USA, Europe).sav in the archive"),
              std::string::npos);
    EXPECT_NE(RowOf(t, "Two Carts.zip").find("skipped: more than one image"), std::string::npos);
    EXPECT_NE(RowOf(t, "Damaged.zip").find("skipped: damaged archive"), std::string::npos);
    EXPECT_NE(RowOf(t, "Not A Cart (World).gb").find("skipped: not a Game Boy image (no Nintendo logo)"),
              std::string::npos);
    EXPECT_NE(RowOf(t, "it's $(touch PWNED) & \"quoted\"; `x`.sgb").find("IT'S$(~1.ZIP  SHELL"), std::string::npos);
    // A save is left to its own row by an image that is rejected.
    for (const char* save : {"Orphan.srm", "Not A Cart (World).sav"})
        EXPECT_NE(RowOf(t, save).find("skipped: a save without an image of its name"), std::string::npos) << save;
    // The saves taken have no rows of their own.
    EXPECT_EQ(RowOf(t, "Alleyway (World).sav"), "(no row for Alleyway (World).sav)");
    EXPECT_NE(t.find("4 imported, 0 already there, 5 skipped"), std::string::npos) << t;

    EXPECT_EQ(Snapshot(Collection), before);
    EXPECT_FALSE(fs::exists(Tree.Root + "/C/PWNED") || fs::exists(Collection + "/PWNED"));
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"),
              (std::vector<std::string>{"ALLEYW~1.ZIP", "IT'S$(~1.ZIP", "KIRBY'~1.ZIP", "POK_MO~1.ZIP"}));
    EXPECT_NE(Unzip("-t", "KIRBY'~1.ZIP").find("No errors detected"), std::string::npos);
    EXPECT_EQ(Unzip("-Z1", "KIRBY'~1.ZIP"), "KIRBY'~1.GB\nKIRBY'~1.SAV\n");
    EXPECT_EQ(Unzip("-p", "KIRBY'~1.ZIP", "KIRBY'~1.SAV"), "kirby save");
    EXPECT_EQ(Unzip("-p", "POK_MO~1.ZIP", "POK_MO~1.GB"), MakeCartImage("POKEMON YELLOW", 3, 65536));
    EXPECT_EQ(Unzip("-Z1", "IT'S$(~1.ZIP"), "IT'S$(~1.GB\n");

    // Cartix catalogues every cart with its title, and running the first
    // gives the emulator its save and packs the one it wrote back.
    Tree.InstallStandardTools();
    Tree.Write('C', "cartix.cfg", ConfigFileBytes());
    std::string log = Tree.Root + "/emulator.log";
    RunOptions o;
    o.Keys = "<Enter><Enter><Enter><Enter><Enter><Down><Enter><Enter><Enter><Enter><Enter><Esc>";
    o.Env = {{"CARTIX_EMULATOR_LOG", log}, {"CARTIX_EMULATOR_SAVE", "played"}};
    RunResult cartix = RunCartix(Tree, o);
    ASSERT_EQ(cartix.ExitCode, 0) << cartix.Stderr;
    EXPECT_EQ(Described(Tree.Read('D', "GAMEBOY/GAMES/cartix.dsc")),
              (std::vector<std::pair<std::string, std::string>>{{"ALLEYW~1.ZIP", "ALLEYWAY"},
                                                                {"IT'S$(~1.ZIP", "SHELL"},
                                                                {"KIRBY'~1.ZIP", "KIRBY DREAM LAND"},
                                                                {"POK_MO~1.ZIP", "POKEMON YELLOW"}}));
    EXPECT_NE(ReadHostFile(log).find("argv: ALLEYW~1.GB\n"), std::string::npos) << ReadHostFile(log);
    EXPECT_NE(ReadHostFile(log).find("save ALLEYW~1.SAV 10\nalley save\n"), std::string::npos);
    EXPECT_EQ(Unzip("-p", "ALLEYW~1.ZIP", "ALLEYW~1.SAV"), "played");
}

TEST_F(ImportTest, NamesCutToOneStemAreNumberedAndASecondRunWritesNothing) {
    Put("Tetris (World) (Rev 1).gb", MakeCartImage("TETRIS", 0));
    Put("Tetris (Europe).gb", MakeCartImage("TETRIS", 1));
    Put("ZELDA.gb", MakeCartImage("ZELDA", 3));
    Put("zelda.sav", "saved");
    Put("Copies/Same As Rev 1.gb", MakeCartImage("TETRIS", 0));

    RunResult dry = Import({"--dry-run", Collection, Games});
    ASSERT_EQ(dry.ExitCode, 0) << dry.Stderr;
    EXPECT_FALSE(fs::exists(Games));
    RunResult first = Import({Collection, Games});
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    // The dry run's table is the real run's.
    EXPECT_EQ(dry.Stdout.substr(0, dry.Stdout.rfind('\n', dry.Stdout.size() - 2)),
              first.Stdout.substr(0, first.Stdout.rfind('\n', first.Stdout.size() - 2)));
    EXPECT_NE(RowOf(first.Stdout, "Tetris (Europe).gb").find("TETRIS~1.ZIP"), std::string::npos);
    EXPECT_NE(RowOf(first.Stdout, "Tetris (World) (Rev 1).gb").find("TETRIS~2.ZIP"), std::string::npos);
    EXPECT_NE(RowOf(first.Stdout, "ZELDA.gb").find("ZELDA.ZIP"), std::string::npos);
    EXPECT_EQ(Unzip("-Z1", "ZELDA.ZIP"), "ZELDA.GB\nZELDA.SAV\n");
    // An image met twice in one run is written once.
    EXPECT_NE(RowOf(first.Stdout, "Copies/Same As Rev 1.gb").find("TETRIS~2.ZIP  TETRIS"), std::string::npos);
    EXPECT_NE(RowOf(first.Stdout, "Copies/Same As Rev 1.gb").find("already there"), std::string::npos);
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"TETRIS~1.ZIP", "TETRIS~2.ZIP", "ZELDA.ZIP"}));
    const auto written = Snapshot(Games);

    RunResult second = Import({Collection, Games});
    ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
    EXPECT_EQ(Snapshot(Games), written);
    EXPECT_NE(RowOf(second.Stdout, "Tetris (World) (Rev 1).gb").find("TETRIS~2.ZIP  TETRIS            ROM      "),
              std::string::npos);
    EXPECT_NE(RowOf(second.Stdout, "ZELDA.gb").find("already there (its save kept)"), std::string::npos);
    EXPECT_NE(second.Stdout.find("0 imported, 4 already there, 0 skipped"), std::string::npos);
}

// The same image twice, the first without a save and the second with one:
// the archive the first made cannot take the save, and the row says the save
// was not imported rather than that it was kept.
TEST_F(ImportTest, ASaveTheArchiveThereLacksIsReportedNotDropped) {
    Put("Zelda (A).gb", MakeCartImage("ZELDA", 3));
    Put("Zelda (B).gb", MakeCartImage("ZELDA", 3));
    Put("Zelda (B).sav", "progress");
    RunResult r = Import({Collection, Games});
    EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    EXPECT_NE(
        RowOf(r.Stdout, "Zelda (B).gb").find("skipped: already there without a save; Zelda (B).sav was not imported"),
        std::string::npos)
        << r.Stdout;
    EXPECT_NE(r.Stdout.find("1 imported, 0 already there, 1 skipped"), std::string::npos) << r.Stdout;
    EXPECT_EQ(ReadHostFile(Collection + "/Zelda (B).sav"), "progress");
}

TEST_F(ImportTest, TitlesGiveTheNamesAndNoFileInTargetIsEverReplaced) {
    Put("Some Dump.gb", MakeCartImage("METROID2", 3));
    Put("Other Dump.GB", MakeCartImage("PUZZLE GAME", 0));
    fs::create_directories(Games);
    WriteHostFile(Games + "/METROID2.ZIP", "a file of the user's");
    WriteHostFile(Games + "/puzzle~1.txt", "another");

    RunResult r = Import({"--names", "title", Collection, Games});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_NE(RowOf(r.Stdout, "Some Dump.gb").find("METROI~1.ZIP  METROID2"), std::string::npos);
    EXPECT_NE(RowOf(r.Stdout, "Other Dump.GB").find("PUZZLE~2.ZIP  PUZZLE GAME"), std::string::npos);
    EXPECT_EQ(ReadHostFile(Games + "/METROID2.ZIP"), "a file of the user's");
    EXPECT_EQ(Unzip("-Z1", "METROI~1.ZIP"), "METROI~1.GB\n");
}

TEST_F(ImportTest, ATargetInsideTheCollectionIsNotWalked) {
    Put("Tetris (World).gb", MakeCartImage("TETRIS", 0));
    RunResult first = Import({Collection, Collection + "/cartix"});
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    RunResult second = Import({Collection, Collection + "/cartix"});
    ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
    EXPECT_EQ(second.Stdout.find("cartix/"), std::string::npos) << second.Stdout;
    EXPECT_NE(second.Stdout.find("0 imported, 1 already there, 0 skipped"), std::string::npos);
}

// Temporaries of hard-killed imports fill every slot; the next import
// clears the ones it needs instead of failing every write.
TEST_F(ImportTest, LeftoversOfKilledImportsDoNotStopTheNext) {
    Put("Tetris.gb", MakeCartImage("TETRIS", 0));
    fs::create_directories(Games);
    for (int slot = 0; slot < 17; ++slot) WriteHostFile(Games + "/.cartix-tmp." + std::to_string(slot), "left");
    RunResult r = Import({Collection, Games});
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(Unzip("-Z1", "TETRIS.ZIP"), "TETRIS.GB\n");
}

// A TARGET that is there but cannot be listed ends the run before any
// write, rather than being taken for an empty folder.
TEST_F(ImportTest, ATargetThatCannotBeReadEndsWithStatus2) {
    Put("Tetris.gb", MakeCartImage("TETRIS", 0));
    WriteHostFile(Tree.Root + "/afile", "x");
    fs::create_symlink("loop", Tree.Root + "/loop");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--dry-run", Collection, Tree.Root + "/afile/sub"}, {Collection, Tree.Root + "/loop"}}) {
        RunResult r = Import(args);
        EXPECT_EQ(r.ExitCode, 2) << args.back() << "\n" << r.Stdout;
        EXPECT_EQ(r.Stderr.rfind("cartix-import: cannot read TARGET: ", 0), 0u) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
    }
}

TEST_F(ImportTest, ABadCommandLineWritesNothingAndEndsWithStatus2) {
    Put("Tetris.gb", MakeCartImage("TETRIS", 0));
    WriteHostFile(Tree.Root + "/afile", "x");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {Collection},
                                               {"--names", "size", Collection, Games},
                                               {"--names"},
                                               {"--frobnicate", Collection, Games},
                                               {Collection, Tree.Root + "/afile"},
                                               {Collection, Tree.Root + "/missing", Games}}) {
        RunResult r = Import(args);
        EXPECT_EQ(r.ExitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(r.Stderr.empty());
        EXPECT_FALSE(fs::exists(Games));
    }
    EXPECT_EQ(Import({"--help"}).ExitCode, 0);
}

}  // namespace
