// cartix-import run on a host collection: the table it prints, the archives
// and 8.3 folders it writes (read back by Info-ZIP unzip and by Cartix, whose
// catalogue lists them and whose cart run hands the save over and packs it
// back), the collection left as it was, a second run that writes nothing,
// and entries that are no files, swapped in while the import runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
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

// The characters of a UTF-8 line, one string each.
std::vector<std::string> Characters(const std::string& line) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80 && !chars.empty()) chars.back() += line[i];
        else chars.emplace_back(1, line[i]);
    }
    return chars;
}

// The cells of the table row whose Source cell reads `source`, cut where the
// header's column names begin (counted in characters: the tests' names are
// all one cell wide), trailing blanks dropped. Each cell must be followed by
// two blanks, so a row out of line shows as one.
std::vector<std::string> Cells(const std::string& table, const std::string& source) {
    std::istringstream lines(table);
    std::string header;
    std::getline(lines, header);
    std::vector<std::size_t> starts = {0};
    for (const char* column : {"8.3 name", "Title", "Type", "Save", "Result"}) starts.push_back(header.find(column));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::vector<std::string> chars = Characters(line);
        std::vector<std::string> cells;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            std::size_t end = k + 1 < starts.size() ? starts[k + 1] : chars.size();
            if (k + 1 < starts.size() && (end > chars.size() || chars[end - 1] != " " || chars[end - 2] != " "))
                return {"(row out of line: " + line + ")"};
            std::string cell;
            for (std::size_t i = starts[k]; i < std::min(end, chars.size()); ++i) cell += chars[i];
            while (!cell.empty() && cell.back() == ' ') cell.pop_back();
            cells.push_back(cell);
        }
        if (cells[0] == source) return cells;
    }
    return {"(no row for " + source + ")"};
}

// Every table row's source cell, in order.
std::vector<std::string> Sources(const std::string& table) {
    std::vector<std::string> sources;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) sources.push_back(line.substr(0, line.find("  ")));
    return sources;
}

// The last line of a run's output.
std::string Summary(const std::string& out) {
    std::size_t end = out.find_last_not_of('\n');
    std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Every entry below `root`, folders ending in "/", sorted.
std::vector<std::string> TreeListing(const std::string& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(entries.begin(), entries.end());
    return entries;
}

void SetTime(const std::string& path, std::time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

using Row = std::vector<std::string>;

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

    // Flat: every cart in TARGET itself, where Cartix starts.
    RunResult r = Import({"--flat", Collection, Games});
    ASSERT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    const std::string& t = r.Stdout;
    EXPECT_EQ(Cells(t, "Alleyway (World).gb"),
              (Row{"Alleyway (World).gb", "ALLEYW~1.ZIP", "ALLEYWAY", "MBC1+RAM+BATTERY", "yes",
                   "imported, save from Alleyway (World).sav"}));
    EXPECT_EQ(Cells(t, "Color/Pokémon - Yellow Version (USA, ..."),
              (Row{"Color/Pokémon - Yellow Version (USA, ...", "POK_MO~1.ZIP", "POKEMON YELLOW", "MBC1+RAM+BATTERY",
                   "yes", "imported, save from Pokémon - Yellow Version (USA, Europe) (GBC,SGB Enhanced).SRM"}));
    EXPECT_EQ(Cells(t, "Kirby's Dream Land (USA, Europe).zip"),
              (Row{"Kirby's Dream Land (USA, Europe).zip", "KIRBY'~1.ZIP", "KIRBY DREAM LAND", "MBC1", "yes",
                   "imported, save from Kirby's Dream Land (USA, Europe).sav in the archive"}));
    EXPECT_EQ(Cells(t, "Two Carts.zip").back(), "skipped: more than one image (2 in the archive)");
    EXPECT_EQ(Cells(t, "Damaged.zip").back().rfind("skipped: damaged archive", 0), 0u) << t;
    EXPECT_EQ(Cells(t, "Not A Cart (World).gb").back(), "skipped: not a Game Boy image (no Nintendo logo)");
    EXPECT_EQ(Cells(t, "it's $(touch PWNED) & \"quoted\"; `x`.sgb")[1], "IT'S$(~1.ZIP");
    // A save is left to its own row by an image that is rejected.
    for (const char* save : {"Orphan.srm", "Not A Cart (World).sav"})
        EXPECT_EQ(Cells(t, save).back(), "skipped: a save without an image of its name") << save;
    // The saves taken have no rows of their own.
    EXPECT_EQ(Cells(t, "Alleyway (World).sav"), Row{"(no row for Alleyway (World).sav)"});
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
    EXPECT_EQ(Cells(first.Stdout, "Tetris (Europe).gb")[1], "TETRIS~1.ZIP");
    EXPECT_EQ(Cells(first.Stdout, "Tetris (World) (Rev 1).gb")[1], "TETRIS~2.ZIP");
    EXPECT_EQ(Cells(first.Stdout, "ZELDA.gb")[1], "ZELDA.ZIP");
    EXPECT_EQ(Unzip("-Z1", "ZELDA.ZIP"), "ZELDA.GB\nZELDA.SAV\n");
    // An image met twice in one run is written once, where it went first;
    // its folder is not made for nothing.
    EXPECT_EQ(Cells(first.Stdout, "Copies/Same As Rev 1.gb"),
              (Row{"Copies/Same As Rev 1.gb", "TETRIS~2.ZIP", "TETRIS", "ROM", "-", "already there"}));
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"TETRIS~1.ZIP", "TETRIS~2.ZIP", "ZELDA.ZIP"}));
    const auto written = Snapshot(Games);

    RunResult second = Import({Collection, Games});
    ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
    EXPECT_EQ(Snapshot(Games), written);
    EXPECT_EQ(Cells(second.Stdout, "Tetris (World) (Rev 1).gb"),
              (Row{"Tetris (World) (Rev 1).gb", "TETRIS~2.ZIP", "TETRIS", "ROM", "-", "already there"}));
    EXPECT_EQ(Cells(second.Stdout, "ZELDA.gb").back(), "already there (its save kept)");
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
    EXPECT_EQ(Cells(r.Stdout, "Zelda (B).gb").back(),
              "skipped: already there without a save; Zelda (B).sav was not imported")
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
    EXPECT_EQ(Cells(r.Stdout, "Some Dump.gb")[1], "METROI~1.ZIP");
    EXPECT_EQ(Cells(r.Stdout, "Other Dump.GB")[1], "PUZZLE~2.ZIP");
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

// A TARGET that cannot be created, or that is there but cannot be listed,
// ends the run with status 2 before any write, rather than being taken for
// an empty folder.
TEST_F(ImportTest, ATargetThatCannotBeCreatedOrReadEndsWithStatus2) {
    Put("Tetris.gb", MakeCartImage("TETRIS", 0));
    WriteHostFile(Tree.Root + "/afile", "x");
    fs::create_symlink("loop", Tree.Root + "/loop");
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{Collection, Tree.Root + "/afile/sub/GAMES"},
         "cartix-import: cannot create " + Tree.Root + "/afile/sub/GAMES: Not a directory"},
        {{"--dry-run", Collection, Tree.Root + "/afile/sub"}, "cartix-import: cannot read TARGET: Not a directory"},
        {{Collection, Tree.Root + "/loop"}, "cartix-import: cannot read TARGET: "},
    };
    for (const Case& c : cases) {
        RunResult r = Import(c.Args);
        EXPECT_EQ(r.ExitCode, 2) << c.Args.back() << "\n" << r.Stdout;
        EXPECT_EQ(r.Stderr.rfind(c.Message, 0), 0u) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
    }
    EXPECT_EQ(ReadHostFile(Tree.Root + "/afile"), "x");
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

// A collection as it comes: carts sorted into folders, and a test program's
// sources beside them. Only the carts get rows, the rest is counted; each
// folder with carts becomes an 8.3 folder the browser enters; the run ends
// with status 0; a second run writes nothing and reuses every folder.
TEST_F(ImportTest, FoldersBecome83FoldersAndOtherFilesAreOnlyCounted) {
    const std::string pinball = "Game Boy Color/Pokémon Pinball (USA, Australia) (Rumble Version) (SGB Enhanced).gbc";
    Put("Tetris (World) (Rev 1).gb", MakeCartImage("TETRIS", 0));
    Put(pinball, MakeCartImage("POKEMON PINBALL", 0x1E));
    Put("Game Boy Color/Wario Land 3 (World) (En,Ja).gbc", MakeCartImage("WARIOLAND3", 0x10));
    Zip("Game Boy Pocket/Kirby's Dream Land (USA, Europe).zip",
        {{"Kirby's Dream Land (USA, Europe).gb", MakeCartImage("KIRBY DREAM LAND", 1)}});
    Put("Game Boy Pocket/Mario.gb", MakeCartImage("MARIO", 1));
    Put("Puzzle/Dr. Mario (World).gb", MakeCartImage("DR.MARIO", 0));
    Put("Puzzle/Falling Blocks/Tetris Attack.gb", MakeCartImage("TETRIS ATTACK", 3));
    Put("Puzzle/Falling Blocks/Columns.gb", MakeCartImage("COLUMNS", 0));
    Put("Homebrew/hello.gb", MakeCartImage("HELLO", 0));
    Put("Homebrew/build/hello-debug.gb", MakeCartImage("HELLO DEBUG", 0));
    Put("README.txt", "the collection");
    Put("Puzzle/Falling Blocks/scores.txt", "high scores");
    for (int i = 0; i < 98; ++i)
        Put("Homebrew/src/test" + std::to_string(i) + (i % 3 == 0 ? ".s" : i % 3 == 1 ? ".inc" : ".txt"), "; source");
    const auto before = Snapshot(Collection);

    RunResult r = Import({Collection, Games});
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(
        Sources(r.Stdout),
        (std::vector<std::string>{"Tetris (World) (Rev 1).gb", "Game Boy Color/Pokémon Pinball (USA, ...",
                                  "Game Boy Color/Wario Land 3 (World) (...",
                                  "Game Boy Pocket/Kirby's Dream Land (U...", "Game Boy Pocket/Mario.gb",
                                  "Homebrew/hello.gb", "Homebrew/build/hello-debug.gb", "Puzzle/Dr. Mario (World).gb",
                                  "Puzzle/Falling Blocks/Columns.gb", "Puzzle/Falling Blocks/Tetris Attack.gb"}))
        << r.Stdout;
    EXPECT_EQ(std::count(r.Stdout.begin(), r.Stdout.end(), '\n'), 13) << r.Stdout;
    EXPECT_EQ(Summary(r.Stdout),
              "10 imported, 0 already there, 0 skipped, 100 other files passed over (--verbose lists them)");
    // Long names are cut, the longest type name too, and the rows stay in line.
    EXPECT_EQ(Cells(r.Stdout, "Game Boy Color/Pokémon Pinball (USA, ..."),
              (Row{"Game Boy Color/Pokémon Pinball (USA, ...", "GAMEBO~1/POK_MO~1.ZIP", "POKEMON PINBALL",
                   "MBC5+RUMBLE+RAM+BATTERY", "no", "imported"}));
    EXPECT_EQ(Cells(r.Stdout, "Puzzle/Falling Blocks/Tetris Attack.gb")[1], "PUZZLE/FALLIN~1/TETRIS~1.ZIP");
    EXPECT_EQ(Cells(r.Stdout, "Homebrew/build/hello-debug.gb")[1], "HOMEBREW/BUILD/HELLO-~1.ZIP");
    EXPECT_EQ(TreeListing(Games),
              (std::vector<std::string>{"GAMEBO~1/", "GAMEBO~1/POK_MO~1.ZIP", "GAMEBO~1/WARIOL~1.ZIP", "GAMEBO~2/",
                                        "GAMEBO~2/KIRBY'~1.ZIP", "GAMEBO~2/MARIO.ZIP", "HOMEBREW/", "HOMEBREW/BUILD/",
                                        "HOMEBREW/BUILD/HELLO-~1.ZIP", "HOMEBREW/HELLO.ZIP", "PUZZLE/",
                                        "PUZZLE/DRMARI~1.ZIP", "PUZZLE/FALLIN~1/", "PUZZLE/FALLIN~1/COLUMNS.ZIP",
                                        "PUZZLE/FALLIN~1/TETRIS~1.ZIP", "TETRIS~1.ZIP"}));
    EXPECT_EQ(Unzip("-Z1", "PUZZLE/FALLIN~1/TETRIS~1.ZIP"), "TETRIS~1.GB\n");
    EXPECT_EQ(Snapshot(Collection), before);

    const auto written = Snapshot(Games);
    RunResult again = Import({Collection, Games});
    EXPECT_EQ(again.ExitCode, 0) << again.Stdout << again.Stderr;
    EXPECT_EQ(Snapshot(Games), written);
    EXPECT_EQ(Cells(again.Stdout, "Game Boy Color/Wario Land 3 (World) (...")[1], "GAMEBO~1/WARIOL~1.ZIP");
    EXPECT_EQ(Summary(again.Stdout),
              "0 imported, 10 already there, 0 skipped, 100 other files passed over (--verbose lists them)");
    RunResult verbose = Import({"--verbose", "--dry-run", Collection, Games});
    EXPECT_EQ(verbose.ExitCode, 0);
    EXPECT_EQ(Sources(verbose.Stdout).size(), 110u);
    EXPECT_EQ(Cells(verbose.Stdout, "Homebrew/src/test0.s").back(),
              "passed over: not named as an image, archive or save");

    // The browser enters the second folder (after ".."), whose carts it
    // catalogues (it knows none of the first folder's types); names are
    // kept padded to 12 characters there.
    Tree.InstallStandardTools();
    Tree.Write('C', "cartix.cfg", ConfigFileBytes());
    const std::string build = "<Enter><Enter><Enter><Enter>";
    RunOptions o;
    o.Keys = "<Enter>" + build + "<Down><Down><Enter>" + build + "<Esc>";
    RunResult cartix = RunCartix(Tree, o);
    ASSERT_EQ(cartix.ExitCode, 0) << cartix.Stderr;
    EXPECT_EQ(Described(Tree.Read('D', "GAMEBOY/GAMES/GAMEBO~2/cartix.dsc")),
              (std::vector<std::pair<std::string, std::string>>{{"KIRBY'~1.ZIP", "KIRBY DREAM LAND"},
                                                                {"MARIO.ZIP   ", "MARIO"}}));

    // Flat, as before folders were kept: every cart in TARGET itself.
    const std::string flat = Tree.Root + "/flat";
    RunResult flatRun = Import({"--flat", Collection, flat});
    EXPECT_EQ(flatRun.ExitCode, 0) << flatRun.Stdout;
    EXPECT_EQ(TreeListing(flat).size(), 10u);
    EXPECT_EQ(Cells(flatRun.Stdout, "Puzzle/Falling Blocks/Tetris Attack.gb")[1], "TETRIS~2.ZIP");
}

// Folder names are made from the collection's folders, not from what
// TARGET holds: a folder of the name is entered (in whatever case it was
// made), a file of the name passed by, and names the same to DOS share one.
TEST_F(ImportTest, FoldersAreNamedFromTheCollectionAndEnteredWhenThere) {
    Put("Game Boy Color/Zelda DX.gbc", MakeCartImage("ZELDA", 3));
    Put("Game Boy Pocket/Mario.gb", MakeCartImage("MARIO", 1));
    Put("Sports/Golf.gb", MakeCartImage("GOLF", 0));
    const std::string other = Tree.Root + "/other";
    fs::create_directories(other + "/SPORTS");
    WriteHostFile(other + "/SPORTS/Tennis.gb", MakeCartImage("TENNIS", 0));
    fs::create_directories(Games + "/gamebo~1");
    WriteHostFile(Games + "/GAMEBO~2", "a file without an extension");
    RunResult r = Import({Collection, other, Games});
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(TreeListing(Games),
              (std::vector<std::string>{"GAMEBO~2", "GAMEBO~3/", "GAMEBO~3/MARIO.ZIP", "SPORTS/", "SPORTS/GOLF.ZIP",
                                        "SPORTS/TENNIS.ZIP", "gamebo~1/", "gamebo~1/ZELDAD~1.ZIP"}));
}

// Entries that are no files, each with its row and its reason; a link to a
// file is read as the file, a link to a folder is not walked. None of them
// holds the run up.
TEST_F(ImportTest, EntriesThatAreNoFilesGetRowsAndNeverHangTheImport) {
    Put("Real.gb", MakeCartImage("REAL", 0));
    const std::string outside = Tree.Root + "/outside";
    WriteHostFile(outside + "/Linked.gb", MakeCartImage("LINKED", 0));
    WriteHostFile(outside + "/Walked.gb", MakeCartImage("WALKED", 0));
    ASSERT_EQ(mkfifo((Collection + "/Fifo.gb").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((Collection + "/Fifo.sav").c_str(), 0644), 0);
    fs::create_symlink(outside + "/Linked.gb", Collection + "/Link To File.gb");
    fs::create_symlink("/dev/zero", Collection + "/Device.gb");
    fs::create_symlink(Collection + "/Fifo.gb", Collection + "/Link To Fifo.zip");
    fs::create_symlink(Tree.Root + "/missing.gb", Collection + "/Dangling.gb");
    fs::create_symlink("Loop.gb", Collection + "/Loop.gb");
    fs::create_symlink(outside, Collection + "/Linked Folder");
    fs::create_symlink(outside, Collection + "/Linked Folder.zip");

    RunOptions o;
    o.Args = {Collection, Games};
    o.TimeoutSeconds = 20;
    RunResult r = RunHeadless(Tree, BuiltProgram("cartix-import"), o);
    ASSERT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    const std::map<std::string, std::string> results = {
        {"Dangling.gb", "skipped: a dangling link"},
        {"Device.gb", "skipped: not a regular file (a link to a device)"},
        {"Fifo.gb", "skipped: not a regular file (a FIFO)"},
        {"Fifo.sav", "skipped: not a regular file (a FIFO)"},
        {"Link To Fifo.zip", "skipped: not a regular file (a link to a FIFO)"},
        {"Link To File.gb", "imported"},
        {"Linked Folder.zip", "skipped: a link to a folder (not followed)"},
        {"Loop.gb", "skipped: a link loop"},
        {"Real.gb", "imported"},
    };
    for (const auto& [source, result] : results) EXPECT_EQ(Cells(r.Stdout, source).back(), result) << source;
    EXPECT_EQ(Sources(r.Stdout).size(), results.size()) << r.Stdout;
    EXPECT_EQ(Summary(r.Stdout),
              "2 imported, 0 already there, 7 skipped, 1 other file passed over (--verbose lists them)");
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"LINKTO~1.ZIP", "REAL.ZIP"}));
    RunResult verbose = Import({"--verbose", "--dry-run", Collection, Games});
    EXPECT_EQ(Cells(verbose.Stdout, "Linked Folder").back(), "passed over: a link to a folder (not followed)");
}

// Files swapped for FIFOs while the import walks and reads them: each run
// ends by itself, with a row for what it met, and is never held up by a
// FIFO without a writer.
TEST_F(ImportTest, FilesSwappedForFifosDuringTheWalkNeverHangIt) {
    const int carts = 30;
    const std::string spare = Tree.Root + "/spare";
    fs::create_directories(spare);
    auto cart = [&](int i) { return Collection + "/Cart " + std::to_string(i) + ".gb"; };
    for (int i = 0; i < carts; ++i) {
        WriteHostFile(spare + "/master" + std::to_string(i), MakeCartImage("CART " + std::to_string(i), 0));
        fs::copy_file(spare + "/master" + std::to_string(i), cart(i));
    }
    int met = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        std::atomic<bool> done{false};
        // Every cart a FIFO, then every cart a file again, over and over.
        std::thread swapper([&] {
            while (!done) {
                for (int i = 0; i < carts; ++i) {
                    std::string fifo = spare + "/fifo" + std::to_string(i);
                    if (mkfifo(fifo.c_str(), 0644) == 0) rename(fifo.c_str(), cart(i).c_str());
                }
                usleep(500);
                for (int i = 0; i < carts; ++i) {
                    std::string copy = spare + "/copy" + std::to_string(i);
                    if (link((spare + "/master" + std::to_string(i)).c_str(), copy.c_str()) == 0)
                        rename(copy.c_str(), cart(i).c_str());
                }
                usleep(500);
            }
        });
        RunOptions o;
        o.Args = {Collection, Tree.Root + "/out" + std::to_string(run)};
        o.TimeoutSeconds = 10;
        RunResult r = RunHeadless(Tree, BuiltProgram("cartix-import"), o);
        done = true;
        swapper.join();
        ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.ExitCode << "\n" << r.Stderr << r.Stdout;
        // A name being renamed over as the folder is read may be listed or
        // not; the run ends with its summary either way.
        EXPECT_LE(Sources(r.Stdout).size(), static_cast<std::size_t>(carts)) << r.Stdout;
        EXPECT_NE(Summary(r.Stdout).find(" imported, "), std::string::npos) << r.Stdout;
        met += r.ExitCode;
    }
    std::printf("runs that met a FIFO: %d of 20\n", met);
}

// Archives Info-ZIP made, with lower- and mixed-case names, are carts
// already there: their names are taken as DOS takes them, in any case, and
// only the member named as the archive with .SAV is the cart's save.
TEST_F(ImportTest, ArchivesInTargetWithNamesInAnyCaseAreThere) {
    fs::create_directories(Games);
    MakeZip(Games + "/tetris.zip", {{"tetris.gb", MakeCartImage("TETRIS", 3)}, {"tetris.sav", "old tetris save"}});
    MakeZip(Games + "/Zelda.Zip", {{"Zelda.Gb", MakeCartImage("ZELDA", 3)}, {"zelda.SAV", "old zelda save"}});
    MakeZip(Games + "/kirby.zip", {{"kirby.gb", MakeCartImage("KIRBY", 3)}, {"notes.sav", "no save of kirby's"}});
    Put("Tetris (World).gb", MakeCartImage("TETRIS", 3));
    Put("Tetris (World).sav", "new tetris save");
    Put("Zelda.gb", MakeCartImage("ZELDA", 3));
    Put("Zelda.srm", "new zelda save");
    Put("Kirby.gb", MakeCartImage("KIRBY", 3));
    Put("Kirby.sav", "kirby save");
    Put("TETRIS.GBC", MakeCartImage("TETRIS DX", 3));
    Put("zelda2.gb", MakeCartImage("ZELDA 2", 0));
    WriteHostFile(Games + "/Zelda2.zip", "the user's own file");
    const auto before = Snapshot(Games);

    RunResult r = Import({Collection, Games});
    EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    EXPECT_EQ(
        Cells(r.Stdout, "Tetris (World).gb"),
        (Row{"Tetris (World).gb", "tetris.zip", "TETRIS", "MBC1+RAM+BATTERY", "-", "already there (its save kept)"}));
    EXPECT_EQ(Cells(r.Stdout, "Zelda.gb").back(), "already there (its save kept)");
    EXPECT_EQ(Cells(r.Stdout, "Kirby.gb").back(), "skipped: already there without a save; Kirby.sav was not imported");
    // Names already taken in another case are not taken again.
    EXPECT_EQ(Cells(r.Stdout, "TETRIS.GBC")[1], "TETRIS~1.ZIP");
    EXPECT_EQ(Cells(r.Stdout, "zelda2.gb")[1], "ZELDA2~1.ZIP");
    auto after = Snapshot(Games);
    for (const auto& [name, state] : before) EXPECT_EQ(after[name], state) << name;
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"),
              (std::vector<std::string>{"TETRIS~1.ZIP", "ZELDA2~1.ZIP", "Zelda.Zip", "Zelda2.zip", "kirby.zip",
                                        "tetris.zip"}));
}

// Of several saves for one cart, the newest is imported, and its row names
// it; the saves' members unpack readable by all and writable by the owner only.
TEST_F(ImportTest, OfTwoSavesTheNewestIsImported) {
    const std::time_t old = 1000000000, newer = 1100000000;  // 2001, 2004
    Put("Alpha.gb", MakeCartImage("ALPHA", 3));
    Put("Alpha.sav", "older alpha");
    Put("Alpha.srm", "newer alpha");
    SetTime(Collection + "/Alpha.sav", old);
    SetTime(Collection + "/Alpha.srm", newer);
    Put("Beta.gb", MakeCartImage("BETA", 3));
    Put("Beta.SRM", "newer beta");
    Put("Beta.sav", "older beta");
    SetTime(Collection + "/Beta.SRM", newer);
    SetTime(Collection + "/Beta.sav", old);
    // In the archive (stored now) and beside it, once older and once newer.
    Zip("Gamma.zip", {{"Gamma.gb", MakeCartImage("GAMMA", 3)}, {"Gamma.sav", "gamma in the archive"}});
    Put("Gamma.sav", "older gamma beside");
    SetTime(Collection + "/Gamma.sav", old);
    Zip("Delta.zip", {{"Delta.gb", MakeCartImage("DELTA", 3)}, {"Delta.sav", "delta in the archive"}});
    Put("Delta.sav", "newer delta beside");
    SetTime(Collection + "/Delta.sav", std::time(nullptr) + 86400 * 30);

    RunResult r = Import({Collection, Games});
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    struct Case {
        const char* Source;
        const char* Archive;
        const char* Result;
        const char* Save;
    } cases[] = {
        {"Alpha.gb", "ALPHA.ZIP", "imported, save from Alpha.srm (the newest of 2)", "newer alpha"},
        {"Beta.gb", "BETA.ZIP", "imported, save from Beta.SRM (the newest of 2)", "newer beta"},
        {"Gamma.zip", "GAMMA.ZIP", "imported, save from Gamma.sav in the archive (the newest of 2)",
         "gamma in the archive"},
        {"Delta.zip", "DELTA.ZIP", "imported, save from Delta.sav (the newest of 2)", "newer delta beside"},
    };
    const std::string out = Tree.Root + "/unpacked";
    for (const Case& c : cases) {
        EXPECT_EQ(Cells(r.Stdout, c.Source).back(), c.Result) << c.Source;
        std::string stem = std::string(c.Archive).substr(0, std::string(c.Archive).find('.'));
        EXPECT_EQ(Unzip("-p", c.Archive, stem + ".SAV"), c.Save) << c.Source;
        ShellOutput("umask 0 && unzip -q -o " + Quoted(Games + "/" + c.Archive) + " -d " + Quoted(out));
        for (const std::string& member : {stem + ".GB", stem + ".SAV"}) {
            struct stat st;
            ASSERT_EQ(stat((out + "/" + member).c_str(), &st), 0) << member;
            EXPECT_EQ(st.st_mode & 0777, 0644u) << member;
        }
    }
}

}  // namespace
