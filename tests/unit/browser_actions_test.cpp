// Browser commands that act on the selected entry: delete, enter a
// directory or a drive. Each catalogue build after them waits for Enter
// four times (three listings and the description save).
#include <stdlib.h>

#include <string>

#include "browser/commands.h"
#include "browser/selection.h"
#include "browser_fixture.h"
#include "platform/dos.h"
#include "textui/mouse.h"

namespace {
const char* const BuildKeys = "<Enter><Enter><Enter><Enter>";

class BrowserActions : public BrowserTest {
protected:
    std::string LogPath;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        Tree.Write('C', "COMMAND.COM", "");
        Tree.Write('D', "GAMES/TETRIS.ZIP", "zip");
        Tree.Write('D', "GAMES/ABCDEFGH.ZIP", "zip");
        Tree.MakeDir('D', "GAMES/RPG");
        LogPath = Tree.Root + "/screen.log";
    }
    void TearDown() override {
        unsetenv("CARTIX_SCREEN_LOG");
        BrowserTest::TearDown();
    }
    // Starts on D:\GAMES with `keys`, a dump logged before each key.
    void StartInGames(const std::string& keys) {
        StartOn(keys);
        WriteHostFile(LogPath, "");
        setenv("CARTIX_SCREEN_LOG", LogPath.c_str(), 1);
        ConsoleStop();
        ConsoleStart();
        ASSERT_EQ(ChDir("D:\\GAMES"), DosOk);
        MouseReset();
        MouseShow();
    }
    void Select(int index) {
        Browser.TotalEntries = static_cast<std::int16_t>(Catalogue.DirCount + Catalogue.EntryCount);
        Browser.TopEntry = 1;
        Browser.CursorRow = static_cast<std::int16_t>(index);
    }
    std::vector<ScreenDump> Dumps() { return ParseDumpLog(ReadHostFile(LogPath)); }
};
}  // namespace

TEST_F(BrowserActions, DeleteAsksInABoxThatGrowsWithTheName) {
    struct Case {
        const char* answer;
        const char* name;
        bool deleted;
        int right;
    };
    const Case cases[] = {
        {"y", "TETRIS.ZIP", true, 75},
        {"Y", "ABCDEFGH.ZIP", true, 77},
        {"n", "TETRIS.ZIP", false, 75},
        {"<Esc>", "TETRIS.ZIP", false, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Tree.Write('D', "GAMES/TETRIS.ZIP", "zip");
        Tree.Write('D', "GAMES/ABCDEFGH.ZIP", "zip");
        StartInGames(std::string(c.answer) + BuildKeys);
        AddDir("..");
        AddCart(c.name, "32768", "GAME");
        Select(2);
        DoCommand(CmdDelete);
        EXPECT_EQ(!Tree.Exists('D', std::string("GAMES/") + c.name), c.deleted);

        std::vector<ScreenDump> dumps = Dumps();
        ASSERT_FALSE(dumps.empty());
        const ScreenDump& question = dumps.front();
        std::string message = std::string(" Are you sure you want to del ") + c.name + "? ";
        EXPECT_EQ(question.Cells(12, 29, static_cast<int>(message.size())), message);
        EXPECT_EQ(question.Attr(29, 12), 0x4F);
        EXPECT_EQ(question.Cells(11, 28, 1), "╔");
        EXPECT_EQ(question.Cells(11, c.right - 1, 1), "╗");
        EXPECT_EQ(question.Attr(c.right, 12), 0x4F);
        EXPECT_EQ(question.Attr(c.right + 1, 12), 0x08);
        EXPECT_EQ(question.Mouse.rfind("hidden", 0), 0u) << question.Mouse;
        EXPECT_TRUE(MouseState.MouseVisible);
        // The catalogue was read again and the browser drawn.
        EXPECT_EQ(ScreenRow(2)[0], '\xC9');
        EXPECT_EQ(Catalogue.DirCount, 2);
    }
}

TEST_F(BrowserActions, DeleteDoesNothingOnADirectoryADriveOrPastTheList) {
    StartInGames("");
    AddDir("..");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    AddDrive('C');
    for (int index : {1, 3}) {
        Select(index);
        DoCommand(CmdDelete);
    }
    // The list got shorter than the selection: no other cart is asked for.
    Select(2);
    Browser.CursorRow = 4;
    DoCommand(CmdDelete);
    EXPECT_TRUE(Tree.Exists('D', "GAMES/TETRIS.ZIP"));
    EXPECT_EQ(ScreenRow(12), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
}

TEST_F(BrowserActions, YesOnADiscKeepsTheFileAndTheProgramGoesOn) {
    Tree.AddDrive('E', true);
    Tree.Write('E', "GAMES/TETRIS.GB", "disc image");
    // A disc's build has no description save: three listings.
    StartInGames("y<Enter><Enter><Enter>");
    ASSERT_EQ(ChDir("E:\\GAMES"), DosOk);
    State.CdromMode = true;
    AddDir("..");
    AddCart("TETRIS.GB", "32768", "TETRIS");
    Select(2);
    EXPECT_NO_THROW(DoCommand(CmdDelete));
    EXPECT_EQ(Tree.Read('E', "GAMES/TETRIS.GB"), "disc image");
    EXPECT_EQ(Dumps().front().Cells(12, 29, 41), " Are you sure you want to del TETRIS.GB? ");
    EXPECT_EQ(ScreenRow(2)[0], '\xC9');
}

TEST_F(BrowserActions, ExtendedKeyAtTheQuestionKeepsTheFile) {
    StartInGames(std::string("<Home>") + BuildKeys);
    AddDir("..");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    Select(2);
    DoCommand(CmdDelete);
    EXPECT_TRUE(Tree.Exists('D', "GAMES/TETRIS.ZIP"));
    // The 0 answered the question; the scan code waited through the build's
    // line reads and now reads as "G".
    EXPECT_EQ(ReadCommand(), CmdGenie);
}

TEST_F(BrowserActions, EnterGoesIntoTheSelectedDirectory) {
    StartInGames(BuildKeys);
    AddDir("..");
    AddDir("RPG");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    // The list entry at the directory's own position is a drive: the
    // directory is entered all the same.
    AddDrive('C');
    Select(2);
    DoCommand(CmdRunOrEnter);
    EXPECT_EQ(GetDir(0), "D:\\GAMES\\RPG");
    EXPECT_EQ(Browser.TopEntry, 1);
    EXPECT_EQ(Browser.CursorRow, 1);
    // The build's listings do not stay over the browser.
    EXPECT_EQ(ScreenRow(20).substr(29, 23), "Current Command Line = ");
    EXPECT_EQ(ScreenRow(2).substr(0, 2), "\xC9\xCD");
    EXPECT_EQ(Catalogue.DirTable[0].Str(), "..          ");
    EXPECT_EQ(BeepCount(), 0);
}

TEST_F(BrowserActions, EnterOnADriveMakesItsRootCurrent) {
    StartInGames(BuildKeys);
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    AddDrive('C');
    Select(2);
    DoCommand(CmdRunOrEnter);
    EXPECT_EQ(GetDir(0), "C:\\");
    EXPECT_EQ(BeepCount(), 0);
}

TEST_F(BrowserActions, FailedChangeBeepsAndStays) {
    struct Case {
        bool drive;
        const char* name;
    };
    const Case cases[] = {{false, "GONE"}, {true, "Q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInGames(BuildKeys);
        if (c.drive) AddDrive(c.name[0]);
        else AddDir(c.name);
        Browser.TopEntry = 3;
        Select(1);
        DoCommand(CmdRunOrEnter);
        EXPECT_EQ(GetDir(0), "D:\\GAMES");
        EXPECT_EQ(BeepCount(), 1);
        EXPECT_EQ(Browser.TopEntry, 1);
        EXPECT_EQ(Catalogue.DirCount, 2);  // built again: ".." and RPG
    }
}

TEST_F(BrowserActions, EnterPastTheListDoesNothing) {
    StartInGames("");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    Select(2);
    DoCommand(CmdRunOrEnter);
    EXPECT_EQ(GetDir(0), "D:\\GAMES");
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
}
