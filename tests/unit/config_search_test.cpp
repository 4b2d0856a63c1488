// Finding cartix.cfg: the current directory and the DOS PATH, the walk of
// every drive's tree with its cut paths and skipped folders, and the
// program's own folder when the file is nowhere.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "catalogue/build.h"
#include "config/search.h"
#include "progress/files.h"
#include "progress/state.h"
#include "support/unit.h"

namespace {
class SearchTest : public DosTest {
protected:
    void TearDown() override {
        unsetenv("DOS_PATH");
        DosTest::TearDown();
    }
    // Starts on the tree as it now stands, in `startDir`, with the program
    // at C:\PROG\CARTIX.
    void Start(const std::string& startDir = "C:\\") {
        StartOn("");
        Tree.MakeDir('C', "PROG");
        DosSetProgramHostPath(Tree.Host('C', "PROG/CARTIX"));
        ASSERT_EQ(ChDir(startDir), DosOk);
        State.StartDir = GetDir(0);
    }
    // The screen rows that begin with "Scanning ".
    std::vector<std::string> ScanningLines() const {
        std::vector<std::string> lines;
        for (int row = 1; row <= ScreenRows; ++row) {
            std::string text = ScreenRow(row);
            text.erase(text.find_last_not_of(' ') + 1);
            if (text.rfind("Scanning ", 0) == 0) lines.push_back(text);
        }
        return lines;
    }
};

TEST_F(SearchTest, TheCurrentDirectoryComesFirstAndNothingIsEntered) {
    Tree.AddDrive('D');
    Tree.Write('D', "GAMES/cartix.cfg", "cfg");
    Tree.Write('C', "A/cartix.cfg", "cfg");
    Start("D:\\GAMES");
    ASSERT_EQ(ChDir("C:\\A"), DosOk);
    ASSERT_EQ(ChDir("D:\\GAMES"), DosOk);
    FindConfig();
    EXPECT_TRUE(State.ConfigFound);
    EXPECT_EQ(State.ConfigDir.View(), "D:\\GAMES\\");
    EXPECT_TRUE(ScanningLines().empty());
    EXPECT_EQ(GetDir(0), "D:\\GAMES");
    EXPECT_EQ(GetDir(3), "C:\\A");
}

TEST_F(SearchTest, APathDirectoryIsExpandedInFull) {
    Tree.Write('C', "TOOLS/BIN/cartix.cfg", "cfg");
    Tree.MakeDir('C', "WORK");
    // A relative entry, one relative to a drive, and one ending in a backslash;
    // empty entries and folders without the file are passed over.
    for (const char* path : {"C:\\NONE;;TOOLS\\BIN", "C:..\\TOOLS\\BIN", ";C:\\TOOLS\\BIN\\"}) {
        setenv("DOS_PATH", path, 1);
        Start(std::string(path).find("..") != std::string::npos ? "C:\\WORK" : "C:\\");
        FindConfig();
        EXPECT_TRUE(State.ConfigFound) << path;
        EXPECT_EQ(State.ConfigDir.View(), "C:\\TOOLS\\BIN\\") << path;
        EXPECT_TRUE(ScanningLines().empty()) << path;
        EXPECT_EQ(GetDir(0), State.StartDir.Str()) << path;
    }
}

TEST_F(SearchTest, TheWalkScansEveryDriveAndLeavesTheLastDirectoryEntered) {
    Tree.AddDrive('D');
    Tree.Write('C', "GAMES/TETRIS.GB", "cart");
    Tree.MakeDir('D', "A/B");
    Tree.Write('D', "A/C/DEEP/cartix.cfg", "cfg");
    Tree.Write('D', "A/C/DEEP/X/cartix.cfg", "cfg");
    Tree.MakeDir('D', "A/C/Z");
    Tree.Write('D', "B/cartix.cfg", "cfg");
    Start("C:\\GAMES");
    FindConfig();
    EXPECT_TRUE(State.ConfigFound);
    // Depth first in listing order: D:\A is walked to the end before D:\B.
    EXPECT_EQ(State.ConfigDir.View(), "D:\\A\\C\\DEEP\\");
    EXPECT_EQ(ScanningLines(),
              (std::vector<std::string>{"Scanning C:\\ for CARTIX.CFG ...", "Scanning D:\\ for CARTIX.CFG ..."}));
    // The folder found was the last one entered; C: keeps the last folder
    // its walk entered, not the start directory.
    EXPECT_EQ(GetDir(0), "D:\\A\\C\\DEEP");
    EXPECT_EQ(GetDir(3), "C:\\PROG");
}

TEST_F(SearchTest, NowhereMeansEveryDriveUpToTheLastThenTheProgramsFolder) {
    Tree.AddDrive('D');
    Tree.AddDrive('F');
    Tree.MakeDir('D', "GAMEBOY/GAMES");
    Tree.MakeDir('C', "START");
    // A read-only file is never found, in the current directory or on the walk.
    Tree.Write('C', "START/cartix.cfg", "read-only");
    chmod(Tree.Host('C', "START/cartix.cfg").c_str(), 0444);
    Start("C:\\START");
    ASSERT_EQ(LastDrive(), 'F');
    FindConfig();
    EXPECT_FALSE(State.ConfigFound);
    EXPECT_EQ(State.ConfigDir.View(), "C:\\PROG\\");
    // E: is not mapped and is scanned all the same; A: and B: never are.
    EXPECT_EQ(ScanningLines(),
              (std::vector<std::string>{"Scanning C:\\ for CARTIX.CFG ...", "Scanning D:\\ for CARTIX.CFG ...",
                                        "Scanning E:\\ for CARTIX.CFG ...", "Scanning F:\\ for CARTIX.CFG ..."}));
    EXPECT_EQ(GetDir(0), "C:\\START");
}

TEST_F(SearchTest, FindInTreeCutsPathsAt79AndSkipsFoldersItCannotEnter) {
    // C:\ plus eight 8-character folders: 3 + 8 * 9 = 75 characters with
    // the last backslash, so the file's own name no longer fits in 79.
    std::string deep;
    for (int i = 0; i < 8; ++i) deep += "FOLDER0" + std::to_string(i) + "/";
    Tree.Write('C', deep + "cartix.cfg", "cfg");
    // Below C:\Z and seven of them (68 characters) it is still found.
    std::string seven = deep.substr(0, 7 * 9);
    Tree.Write('C', "Z/" + seven + "cartix.cfg", "cfg");
    Tree.Write('C', "LOCKED/cartix.cfg", "cfg");
    chmod(Tree.Host('C', "LOCKED").c_str(), 0);
    Start();
    Text found = FindInTree("C:\\", "cartix.cfg");
    chmod(Tree.Host('C', "LOCKED").c_str(), 0755);
    std::string expected = "C:\\Z\\" + seven;
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(found.View(), expected);
    EXPECT_LE(found.Len(), 79);
}

TEST_F(SearchTest, FindInTreeTestsTheFolderBeforeItsSubfolders) {
    Tree.Write('C', "GAMES/cartix.cfg", "cfg");
    Tree.Write('C', "GAMES/A/cartix.cfg", "cfg");
    Start();
    EXPECT_EQ(FindInTree("C:\\GAMES", "cartix.cfg").View(), "C:\\GAMES\\");
    EXPECT_EQ(GetDir(0), "C:\\GAMES");
    EXPECT_EQ(FindInTree("C:\\NOWHERE\\", "cartix.cfg").View(), "");
}
}  // namespace
