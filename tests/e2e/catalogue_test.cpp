// The catalogue build as a user meets it: cartix started on a drive tree
// with its configuration, the build's listings answered with Enter, Esc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
}  // namespace
