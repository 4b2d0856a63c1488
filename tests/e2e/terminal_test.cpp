// Cartix in a real terminal (tmux), as a user meets it: the browser drawn,
// keys and mouse clicks answered, and the terminal as it was after Esc or
// after kill -TERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"
#include "support/tmux.h"

namespace {

class Terminal : public ::testing::Test {
protected:
    DriveTree Tree;
    TmuxSession Tmux{"cartix-terminal"};

    void SetUp() override {
        if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
        LayOutGamesTree(Tree, ConfigFileBytes({.VideoMode = 0}));
        // Loose images: the first build packs them.
        Tree.Write('D', "GAMEBOY/GAMES/ALPHA.GB", MakeCartImage("ALPHA", 0));
        Tree.Write('D', "GAMEBOY/GAMES/BRAVO.GB", MakeCartImage("BRAVO", 1));
    }
    // Starts a shell in a 100x30 pane that runs cartix, then reports its exit
    // status and the terminal modes before and after.
    void Start(const std::string& switches = "") {
        Tmux.Start("sh " +
                   WriteTerminalRun(Tree.Root,
                                    "cd " + Tree.Host('C') + "\nCARTIX_DRIVES='" + Tree.Mapping() +
                                        "' TERM=tmux-256color sh -c 'echo $$ > " + Tree.Root + "/cartix.pid; exec " +
                                        BuiltProgram("cartix") + " " + switches + "'"));
    }
    std::string Pane() { return Tmux.Pane(); }
    bool WaitForPane(const std::string& text) { return Tmux.WaitForPane(text); }
    void Keys(const std::string& keys) { Tmux.Send(keys); }
    // Enter through the configuration lines and the build's four waits,
    // typed ahead as a user may.
    void OpenBrowser() {
        ASSERT_TRUE(WaitForPane("C:\\UTIL\\VGB-DOS.EXE")) << Pane();
        Keys("Enter Enter Enter Enter Enter");
        ASSERT_TRUE(WaitForPane("Current Command Line =")) << Pane();
    }
    static int CountOf(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
    // Sends a signal to cartix, whose process id the pane's shell wrote down.
    void Signal(int signal) { kill(std::stoi(ReadHostFile(Tree.Root + "/cartix.pid")), signal); }
};
}  // namespace

TEST_F(Terminal, BrowserAnswersKeysAndClicksAndEscRestoresTheTerminal) {
    Start();
    OpenBrowser();
    std::string browser = Pane();
    EXPECT_NE(browser.find("\u2551 ALPHA.zip     32768    \u2551"), std::string::npos) << browser;
    EXPECT_NE(browser.find("Description: .."), std::string::npos) << browser;
    Keys("Down Down");
    ASSERT_TRUE(WaitForPane("Description: BRAVO")) << Pane();
    // A click on the "  UP  " label (column 34, row 16 on the screen), reported
    // in the X10 encoding: button, column + 33, row + 33 as characters.
    Keys("-l \"$(printf '\\033[M B0')\"");
    Keys("-l \"$(printf '\\033[M#B0')\"");
    ASSERT_TRUE(WaitForPane("Description: ALPHA")) << Pane();
    Keys("Escape");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    ExpectTerminalModesKept(Tree.Root);
    EXPECT_TRUE(Tree.Exists('D', "GAMEBOY/GAMES/ALPHA.zip"));
}

TEST_F(Terminal, KillTermRestoresTheTerminal) {
    Start();
    OpenBrowser();
    Signal(SIGTERM);
    ASSERT_TRUE(WaitForPane("EXIT=")) << Pane();
    ExpectTerminalModesKept(Tree.Root);
    std::string pane = Pane();
    EXPECT_EQ(pane.find("Current Command Line ="), std::string::npos) << pane;
}

// Archives named like DOS devices are invisible: the build neither opens
// the terminal as a cart image (and waits for its bytes) nor lists a
// phantom entry, and it leaves those files alone.
TEST_F(Terminal, DeviceNamedArchivesNeitherHangTheBuildNorShow) {
    std::string games = Tree.Host('D', "GAMEBOY/GAMES");
    for (const char* stem : {"CON", "NUL", "aux"})
        MakeZip(games + "/" + stem + ".ZIP", {{std::string(stem) + ".GB", MakeCartImage(stem, 0)}});
    std::string before = ShellOutput("cd " + Quoted(games) + " && cksum CON.ZIP NUL.ZIP aux.ZIP");
    Start();
    OpenBrowser();
    std::string browser = Pane();
    EXPECT_NE(browser.find("ALPHA.zip"), std::string::npos) << browser;
    EXPECT_NE(browser.find("BRAVO.zip"), std::string::npos) << browser;
    for (const char* name : {"CON", "NUL", "aux", "Invalid"}) EXPECT_EQ(browser.find(name), std::string::npos) << name;
    Keys("Escape");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    EXPECT_EQ(ShellOutput("cd " + Quoted(games) + " && cksum CON.ZIP NUL.ZIP aux.ZIP"), before);
}

// The debug build waits for a key after each child it starts: the packing of
// a loose cart, the build's unpacking and the cart run's unpacking. At each
// wait the terminal shows what the child wrote.
TEST_F(Terminal, DebugWaitsShowTheChildsOutput) {
    unlink(Tree.Host('D', "GAMEBOY/GAMES/BRAVO.GB").c_str());
    Start("-D");
    ASSERT_TRUE(WaitForPane("Debug mode activated")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(WaitForPane("C:\\UTIL\\VGB-DOS.EXE")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(WaitForPane("Adding: ALPHA.GB")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(WaitForPane("Inflating: ALPHA.GB")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(EnterThroughTheBuild(Tmux.Tmux)) << Pane();
    Keys("Down");
    ASSERT_TRUE(WaitForPane("Description: ALPHA")) << Pane();
    Keys("Enter");
    // The terminal's own screen keeps every child's lines: the cart run's
    // unpacking is the second "Inflating".
    for (int i = 0; i < 250 && CountOf(Pane(), "Inflating: ALPHA.GB") < 2; ++i) usleep(20000);
    EXPECT_EQ(CountOf(Pane(), "Inflating: ALPHA.GB"), 2) << Pane();
}

// The build's children write to NUL and keep the program's screen: what the
// unpacking writes to its error output shows there as glyphs (an escape
// sequence clears nothing), among the build's own lines, and the browser is
// drawn whole after it.
TEST_F(Terminal, AQuietChildsErrorsShowOnTheProgramsScreen) {
    std::string pkunzip = Tree.Host('C', "UTIL/PKUNZIP.EXE");
    unlink(pkunzip.c_str());
    WriteScript(pkunzip,
                "printf 'UNZIP TROUBLE\\033[2J\\n' >&2\nexec " + Quoted(BuiltProgram("pkunzip")) + " \"$@\"\n");
    Start();
    ASSERT_TRUE(WaitForPane("C:\\UTIL\\VGB-DOS.EXE")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(WaitForPane("numfiles-")) << Pane();
    std::string listing = Pane();
    EXPECT_EQ(CountOf(listing, "UNZIP TROUBLE\u2190[2J"), 2) << listing;
    EXPECT_NE(listing.find("Gameboy carts have been found, please wait ..."), std::string::npos) << listing;
    Keys("Enter Enter Enter Enter");
    ASSERT_TRUE(WaitForPane("Current Command Line =")) << Pane();
    std::string browser = Pane();
    EXPECT_EQ(browser.find("TROUBLE"), std::string::npos) << browser;
    EXPECT_NE(browser.find("\u2551 ALPHA.zip     32768    \u2551"), std::string::npos) << browser;
}
