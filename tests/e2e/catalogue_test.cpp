// The catalogue build as a user meets it: cartix started on a drive tree
// with its configuration, the build's listings answered with Enter, Esc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

const char* const Games = "GAMEBOY/GAMES";

class CatalogueRunBase : public ::testing::Test {
protected:
    DriveTree Tree;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.Write('C', "CARTIX.CFG", ConfigFileBytes());
        Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-double");
        Tree.InstallTool('C', "COMMAND.COM", "command");
    }
    void InstallArchivers(const std::string& kind) {
        if (kind == "standin") {
            Tree.InstallTool('C', "UTIL/PKZIP.EXE", "pkzip");
            Tree.InstallTool('C', "UTIL/PKUNZIP.EXE", "pkunzip");
        } else {
            InstallInfoZipArchivers(Tree);
        }
    }
    void MakeArchive(char drive, const std::string& archive, const std::string& member, const std::string& bytes) {
        MakeZip(Tree.Host(drive, std::string(Games) + "/" + archive), {{member, bytes}});
    }
    RunResult Run(const std::string& keys) {
        RunOptions options;
        options.Keys = keys;
        options.ScreenLog = true;
        return RunCartix(Tree, options);
    }
};

class CatalogueRun : public CatalogueRunBase, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        CatalogueRunBase::SetUp();
        InstallArchivers(GetParam());
    }
};

TEST_P(CatalogueRun, ArchivesAndLooseImagesEndUpCataloguedAndSaved) {
    Tree.AddDrive('D');
    Tree.MakeDir('D', std::string(Games) + "/SUB");
    MakeArchive('D', "ALPHA.ZIP", "ALPHA.GB", MakeCartImage("ALPHA QUEST", 3));
    MakeArchive('D', "BROKEN.ZIP", "NOTES.TXT", "no cart in here");
    Tree.Write('D', std::string(Games) + "/LOOSE.GB", MakeCartImage("LOOSE ONE", 1, 65536));
    Tree.Write('D', std::string(Games) + "/LOOSE.SAV", "battery");

    // Enter after the three configured paths, four for the build, then Esc.
    RunResult run = Run("<Enter><Enter><Enter><Enter><Enter><Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_TRUE(LoggedRowReads(run, "numfiles-4"));
    EXPECT_TRUE(LoggedRowReads(run, "ALPHA.ZIP   |TRUE"));
    EXPECT_TRUE(LoggedRowReads(run, "LOOSE.zip   |TRUE"));
    EXPECT_TRUE(LoggedRowReads(run, "D:          |FALSE"));
    EXPECT_TRUE(LoggedRowReads(run, "Gameboy carts have been found, please wait ..."));
    // Child programs' standard output went to NUL.
    EXPECT_EQ(run.Stdout.find("ALPHA"), std::string::npos);

    EXPECT_EQ(Tree.List('D', Games),
              (std::vector<std::string>{"ALPHA.ZIP", "BROKEN.ZIP", "LOOSE.zip", "SUB", "cartix.dsc"}));
    std::string dsc = Tree.Read('D', std::string(Games) + "/cartix.dsc");
    ASSERT_EQ(dsc.size(), 116u);
    EXPECT_EQ(dsc.substr(0, 13),
              "\x0C"
              "ALPHA.ZIP   ");
    EXPECT_EQ(dsc.substr(29, 12),
              "\x0B"
              "ALPHA QUEST");
    EXPECT_EQ(dsc.substr(58, 13),
              "\x0C"
              "LOOSE.zip   ");
    EXPECT_EQ(dsc.substr(58 + 13, 10),
              "\x09"
              "65536    ");
}

TEST_F(CatalogueRunBase, ACdromIsListedAsItStands) {
    InstallArchivers("standin");
    Tree.AddDrive('D', true);
    Tree.Write('D', std::string(Games) + "/ALPHA.GB", MakeCartImage("ON DISC", 1));
    Tree.Write('D', std::string(Games) + "/BETA.GB", MakeCartImage("ALSO ON DISC", 0));
    Tree.Write('D', std::string(Games) + "/GAMMA.ZIP", "left alone");

    // The entries are the unit test's; here, the whole program on a disc:
    // no description file, so the build waits three times, and nothing is
    // packed or written.
    RunResult run = Run("<Enter><Enter><Enter><Enter><Esc>");
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_FALSE(LoggedRowReads(run, "Gameboy carts have been found, please wait ..."));
    EXPECT_EQ(Tree.List('D', Games), (std::vector<std::string>{"ALPHA.GB", "BETA.GB", "GAMMA.ZIP"}));
}

INSTANTIATE_TEST_SUITE_P(Archivers, CatalogueRun, ::testing::Values("standin", "infozip"),
                         [](const auto& info) { return std::string(info.param); });

// The build takes the archives apart in a private folder at the drive's
// root, so a folder of thousands is neither read again for each archive nor
// given a file; the private folder goes when the build ends.
class PrivateUnpacking : public ::testing::Test {
protected:
    DriveTree Tree;
    std::string Games;

    void SetUp() override { Games = LayOutGamesTree(Tree); }
    void AddCarts(int from, int to) {
        for (int i = from; i < to; ++i) {
            std::string stem = "CART" + std::to_string(i);
            MakeZip(Games + "/" + stem + ".ZIP", {{stem + ".GB", MakeCartImage("CART " + std::to_string(i), 1)}});
        }
    }
    // The PKUNZIP the build runs, in a script around the shipped one.
    void WrapPkunzip(const std::string& before) {
        std::string path = Tree.Host('C', "UTIL/PKUNZIP.EXE");
        unlink(path.c_str());
        WriteScript(path, before + "exec " + Quoted(BuiltProgram("pkunzip")) + " \"$@\"\n");
    }
    RunResult Build() {
        RunOptions options;
        options.Keys = "<Enter><Enter><Enter><Enter><Enter><Esc>";
        options.ScreenLog = true;
        return RunCartix(Tree, options);
    }
};

bool StraceWorks() { return ShellOutput("strace -qq -o /dev/null true 2>/dev/null && echo yes") == "yes\n"; }

TEST_F(PrivateUnpacking, NoFolderIsReadPerArchiveAndNoFileMadeInIt) {
    if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
    // What the build does to the games folder: its reads, and each name it makes there.
    auto traced = [&] {
        unlink((Games + "/cartix.dsc").c_str());  // each build the first, writing it anew
        std::string log = Tree.Root + "/strace.log";
        RunOptions options;
        options.Keys = "<Enter><Enter><Enter><Enter><Enter><Esc>";
        options.Args = {"-f",
                        "-y",
                        "-qq",
                        "-o",
                        log,
                        "-e",
                        "trace=getdents64,openat,mkdir,mkdirat,rename,renameat2,link,linkat",
                        BuiltProgram("cartix")};
        // In a sanitizer build: LeakSanitizer cannot work under ptrace.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.Env["ASAN_OPTIONS"] = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
        RunResult run = RunHeadless(Tree, "/usr/bin/strace", options);
        EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
        int reads = 0;
        std::vector<std::string> made;
        std::istringstream lines(ReadHostFile(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("getdents64(") != std::string::npos && line.find("<" + Games + ">") != std::string::npos)
                ++reads;
            std::size_t at = line.find("\"" + Games + "/");
            bool making = line.find("O_CREAT") != std::string::npos || line.find("mkdir") != std::string::npos ||
                line.find("rename") != std::string::npos || line.find("link") != std::string::npos;
            if (making && at != std::string::npos) {
                std::string name = line.substr(at + Games.size() + 2);
                made.push_back(name.substr(0, name.find('"')));
            }
        }
        return std::pair{reads, made};
    };
    AddCarts(0, 2);
    auto [fewReads, fewMade] = traced();
    AddCarts(2, 12);
    auto [manyReads, manyMade] = traced();
    EXPECT_GT(fewReads, 0);
    EXPECT_EQ(manyReads, fewReads);
    EXPECT_EQ(fewMade, std::vector<std::string>{"cartix.dsc"});
    EXPECT_EQ(manyMade, std::vector<std::string>{"cartix.dsc"});
    EXPECT_EQ(Tree.List('D'), std::vector<std::string>{"GAMEBOY"});
}

// A build killed while it unpacks leaves its private folder; the next build
// removes it before anything is listed, and the games folder keeps all. So
// does a folder at the drive's root, beside which the private folder lies.
TEST_F(PrivateUnpacking, AKilledBuildLeavesNoTraceOnceTheNextHasRun) {
    for (bool atRoot : {false, true}) {
        SCOPED_TRACE(atRoot ? "at the root" : "in \\GAMEBOY\\GAMES");
        if (atRoot) {
            std::filesystem::remove_all(Tree.Host('D', "GAMEBOY"));
            Games = Tree.Host('D');
        }
        AddCarts(0, 6);
        std::vector<std::string> before = Tree.List('D', atRoot ? "" : "GAMEBOY/GAMES");
        std::size_t atTheRoot = Tree.List('D').size();
        std::string killed = Tree.Root + "/killed";
        unlink(killed.c_str());
        // At the fourth archive the build is killed; that PKUNZIP goes on.
        WrapPkunzip("n=$(cat " + Quoted(killed) + " 2>/dev/null)\necho x$n > " + Quoted(killed) +
                    "\n[ \"$n\" = xxx ] && kill -KILL $PPID\n");
        RunResult first = Build();
        EXPECT_EQ(first.ExitCode, 128 + SIGKILL) << first.Stderr;
        ASSERT_TRUE(WaitFor([&] { return Tree.List('D').size() == atTheRoot + 1; }, 5)) << "no private folder was left";

        Tree.InstallTool('C', "UTIL/PKUNZIP.EXE", "pkunzip");
        RunResult second = Build();
        ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
        EXPECT_TRUE(LoggedRowReads(second, "numfiles-6"));
        EXPECT_FALSE(ShownAnywhere(second, "CARTIX.~"));
        before.push_back("cartix.dsc");
        EXPECT_EQ(Tree.List('D', atRoot ? "" : "GAMEBOY/GAMES"), before);
        if (!atRoot) {
            EXPECT_EQ(Tree.List('D'), std::vector<std::string>{"GAMEBOY"});
        }
    }
}

// What PKUNZIP writes to its error output shows on the program's screen, as
// DOS would show it, and never reaches the terminal itself.
TEST_F(PrivateUnpacking, PkunzipsErrorsShowOnTheScreen) {
    AddCarts(0, 2);
    WrapPkunzip("printf 'PKUNZIP: trouble with %s\\033[2J\\n' \"$1\" >&2\n");
    RunResult run = Build();
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_TRUE(ShownAnywhere(run, "PKUNZIP: trouble with D:\\GAMEBOY\\GAMES\\CART1.ZIP\u2190[2J"));
    EXPECT_EQ(run.Stderr.find("trouble"), std::string::npos) << run.Stderr;
    EXPECT_TRUE(LoggedRowReads(run, "numfiles-4"));
}
}  // namespace
