// Cartix and the terminal around a cart run, in a real terminal (tmux): a
// child killed with the terminal in its own modes leaves nothing behind, a
// hang-up during the run still ends with the save in the archive, and a job
// stopped during the run stops with its emulator and is not drawn over when
// it goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"
#include "support/tmux.h"

namespace {

class ChildTerminal : public ::testing::Test {
protected:
    DriveTree Tree;
    TmuxSession Tmux{"cartix-child"};
    std::string Games;

    void SetUp() override {
        if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
        Games = LayOutGamesTree(Tree, ConfigFileBytes({.VideoMode = 0}));
        MakeZip(Games + "/ALPHA.ZIP", {{"ALPHA.GB", MakeCartImage("ALPHA", 3)}, {"ALPHA.SAV", "old save"}});
    }
    // The emulator as a shell script.
    void Emulator(const std::string& body) {
        std::string path = Tree.Host('C', "UTIL/VGB-DOS.EXE");
        unlink(path.c_str());
        WriteScript(path, body);
    }
    // The command line that runs cartix on the tree and notes its process id.
    std::string CartixCommand() {
        return "cd " + Quoted(Tree.Host('C')) + " && CARTIX_DRIVES=" + Quoted(Tree.Mapping()) +
            " TERM=tmux-256color sh -c 'echo $$ > " + Tree.Root + "/cartix.pid; exec " + BuiltProgram("cartix") + "'";
    }
    void OpenBrowserAndRunAlpha() {
        ASSERT_TRUE(Tmux.WaitForPane("C:\\UTIL\\VGB-DOS.EXE")) << Tmux.Pane();
        Tmux.Send("Enter");
        ASSERT_TRUE(EnterThroughTheBuild(Tmux.Tmux)) << Tmux.Pane();
        Tmux.Send("Down");
        ASSERT_TRUE(Tmux.WaitForPane("Description: ALPHA")) << Tmux.Pane();
        Tmux.Send("Enter");
    }
    // Whatever a failed test left running goes with it.
    void TearDown() override {
        if (CartixRunning()) kill(std::stoi(ReadHostFile(Tree.Root + "/cartix.pid")), SIGKILL);
        ShellOutput("pkill -KILL -f " + Quoted(Tree.Root) + " 2>/dev/null");
    }
    // An interactive shell in the pane, as a login gives one, running cartix.
    void StartInShell() {
        Tmux.Start("bash --norc --noprofile -i");
        ASSERT_TRUE(Tmux.WaitForPane("bash-")) << Tmux.Pane();
        Tmux.Send("-l " + Quoted(CartixCommand()));
        Tmux.Send("Enter");
    }
    // The terminal goes away while ALPHA runs: the emulator writes its save
    // as it ends, and cartix packs it, removes what it unpacked, and ends.
    void HangUpDuringARun() {
        Emulator(
            "trap 'printf \"new save\" > ALPHA.SAV; exit 0' HUP\n"
            "echo PLAYING\n"
            "while :; do sleep 0.1; done\n");
        StartInShell();
        OpenBrowserAndRunAlpha();
        ASSERT_TRUE(Tmux.WaitForPane("PLAYING")) << Tmux.Pane();
        ShellOutput(Tmux.Tmux + "kill-server");
        for (int i = 0; i < 500 && CartixRunning(); ++i) usleep(20000);
        EXPECT_FALSE(CartixRunning());
        EXPECT_EQ(ZipMember(Games + "/ALPHA.ZIP", "ALPHA.SAV"), "new save");
        EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"ALPHA.ZIP", "cartix.dsc"}));
    }
    // From the shell, ALPHA runs in an emulator that waits for a line;
    // Ctrl-Z, and fg once the shell says the job stopped.
    void StopTheRunAndGoOn() {
        StartInShell();
        OpenBrowserAndRunAlpha();
        ASSERT_TRUE(Tmux.WaitForPane("EMULATOR WAITING")) << Tmux.Pane();
        Tmux.Send("C-z");
        ASSERT_TRUE(Tmux.WaitForPane("Stopped")) << Tmux.Pane();
        Tmux.Send("-l fg");
        Tmux.Send("Enter");
    }
    // The line for the emulator, which writes it down and ends; then the
    // build and the browser.
    void AnswerTheEmulator() {
        Tmux.Send("-l done");
        Tmux.Send("Enter");
        ASSERT_TRUE(EnterThroughTheBuild(Tmux.Tmux)) << Tmux.Pane();
        EXPECT_EQ(ReadHostFile(Tree.Root + "/emulator.log"), "GOT done\n");
    }
    bool CartixRunning() {
        if (access((Tree.Root + "/cartix.pid").c_str(), F_OK) != 0) return false;
        std::string pid = ReadHostFile(Tree.Root + "/cartix.pid");
        return !pid.empty() && kill(std::stoi(pid), 0) == 0;
    }
};
}  // namespace

// The emulator puts the terminal in raw mode, makes its input non-blocking,
// pushes keyboard-protocol flags, opens a synchronized update and is killed:
// the browser still answers keys, and after Esc the terminal is as it was.
TEST_F(ChildTerminal, AKilledChildLeavesNothingBehind) {
    Emulator(
        "stty raw -echo\n"
        "printf '\\033[>11u\\033[?2026h'\n"
        "exec perl -e 'use Fcntl; fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK); kill 9, $$'\n");
    std::string blocking =
        "perl -e 'use Fcntl; print((fcntl(STDIN, F_GETFL, 0) & O_NONBLOCK) ? \"NONBLOCKING\" : \"BLOCKING\", \"\\n\")'";
    Tmux.Start("sh " + WriteTerminalRun(Tree.Root, CartixCommand(), blocking));
    OpenBrowserAndRunAlpha();
    ASSERT_TRUE(EnterThroughTheBuild(Tmux.Tmux)) << Tmux.Pane();
    ASSERT_TRUE(Tmux.WaitForPane("Description: ALPHA")) << Tmux.Pane();
    Tmux.Send("Up");
    ASSERT_TRUE(Tmux.WaitForPane("Description: ..")) << Tmux.Pane();
    Tmux.Send("Escape");
    ASSERT_TRUE(Tmux.WaitForPane("EXIT=0")) << Tmux.Pane();
    ASSERT_TRUE(Tmux.WaitForPane("BLOCKING")) << Tmux.Pane();
    EXPECT_EQ(Tmux.Pane().find("NONBLOCKING"), std::string::npos) << Tmux.Pane();
    ExpectTerminalModesKept(Tree.Root);
}

// The terminal goes away while the cart runs (the login shell passes the
// hang-up on to its jobs): the emulator writes its save as it ends, and
// Cartix packs it into the archive, removes what it unpacked, and ends.
TEST_F(ChildTerminal, AHangUpDuringARunStillPacksTheSave) {
    if (ShellOutput("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
    HangUpDuringARun();
}

// A hang-up comes more than once (the terminal's, the shell's for its jobs);
// one that reaches the packing after the run does not cut it short.
TEST_F(ChildTerminal, AHangUpSignalledAgainDuringThePackingStillPacksTheSave) {
    if (ShellOutput("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
    std::string pkzip = Tree.Host('C', "UTIL/PKZIP.EXE");
    unlink(pkzip.c_str());
    WriteScript(pkzip, "kill -HUP 0\nexec " + Quoted(BuiltProgram("pkzip")) + " \"$@\"\n");
    HangUpDuringARun();
}

// Ctrl-Z while the emulator waits stops the whole job; when it goes on, the
// emulator has the terminal and Cartix draws nothing until it has ended.
TEST_F(ChildTerminal, AStoppedRunGoesOnWithoutTheBrowserDrawnOverIt) {
    if (ShellOutput("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
    Emulator("echo EMULATOR WAITING\nread line\necho \"GOT $line\" > " + Tree.Root + "/emulator.log\n");
    StopTheRunAndGoOn();
    // The job goes on; the emulator's line is still what the terminal shows.
    usleep(1500000);
    EXPECT_EQ(Tmux.Pane().find("Current Command Line ="), std::string::npos) << Tmux.Pane();
    AnswerTheEmulator();
}

// An emulator that takes half a second to stop after Ctrl-Z (it gives the
// terminal back first, say): the shell says "Stopped" only once it has
// stopped, so an fg typed at once still finds it stopped and starts it again,
// rather than coming first and leaving it stopped for good.
TEST_F(ChildTerminal, AnEmulatorSlowToStopIsNotLeftStoppedByAQuickFg) {
    if (ShellOutput("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
    Emulator(
        "exec perl -e '$| = 1;\n"
        "$SIG{TSTP} = sub { select(undef, undef, undef, 0.5); $SIG{TSTP} = \"DEFAULT\"; kill \"TSTP\", $$ };\n"
        "print \"EMULATOR WAITING\\n\"; my $line = <STDIN>;\n"
        "open(my $log, \">\", \"" +
        Tree.Root + "/emulator.log\"); print $log \"GOT $line\"; close $log'\n");
    StopTheRunAndGoOn();
    AnswerTheEmulator();
}

// Ctrl-Z while a quiet child of the build runs (it keeps the program's
// screen): the job stops with the terminal given back as it was, and when it
// goes on the build goes on and the browser is drawn.
TEST_F(ChildTerminal, AStoppedBuildGivesTheTerminalBackAndGoesOn) {
    if (ShellOutput("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
    std::string pkunzip = Tree.Host('C', "UTIL/PKUNZIP.EXE"), unpacking = Tree.Root + "/unpacking";
    unlink(pkunzip.c_str());
    WriteScript(pkunzip,
                "touch " + Quoted(unpacking) + "\nsleep 1\nexec " + Quoted(BuiltProgram("pkunzip")) + " \"$@\"\n");
    StartInShell();
    ASSERT_TRUE(Tmux.WaitForPane("C:\\UTIL\\VGB-DOS.EXE")) << Tmux.Pane();
    Tmux.Send("Enter");
    ASSERT_TRUE(WaitFor([&] { return access(unpacking.c_str(), F_OK) == 0; }, 20));
    EXPECT_EQ(ShellOutput(Tmux.Tmux + "display -p '#{alternate_on}'"), "1\n");
    Tmux.Send("C-z");
    ASSERT_TRUE(Tmux.WaitForPane("Stopped")) << Tmux.Pane();
    EXPECT_EQ(ShellOutput(Tmux.Tmux + "display -p '#{alternate_on}'"), "0\n");
    Tmux.Send("-l fg");
    Tmux.Send("Enter");
    ASSERT_TRUE(EnterThroughTheBuild(Tmux.Tmux)) << Tmux.Pane();
    ASSERT_TRUE(Tmux.WaitForPane("ALPHA.ZIP")) << Tmux.Pane();
}
