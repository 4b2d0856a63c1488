// cartix --check: a set-up with nothing missing is all ok with status 0; each
// fault gives the line that names it and status 1; no run changes the tree,
// and without CARTIX_DRIVES no per-user tree is created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

struct CheckRun {
    int ExitCode = -1;
    std::string Output;
};

// Runs cartix --check with its standard output on a terminal of the given
// size (a pseudo-terminal), as a user runs it in a terminal window.
CheckRun CheckUnderTerminal(const DriveTree& tree, int columns, int rows,
                            const std::map<std::string, std::string>& extra = {},
                            std::string program = BuiltProgram("cartix")) {
    std::map<std::string, std::string> set = {{"TERM", "xterm-256color"}, {"CARTIX_DRIVES", tree.Mapping()}};
    for (auto& [k, v] : extra) set[k] = v;
    std::vector<std::string> envLines =
        ChildEnvironmentLines({"CARTIX_CONSOLE", "DOS_PATH", "DOS_COMSPEC", "CARTIX_HOME", "CARTIX_MGBA_UI"}, set);
    RunResult r = RunOnPseudoTerminal(program, {"--check"}, columns, rows, envLines, tree.Host('C'));
    return {r.ExitCode, r.Stdout};
}

// The line of the report that starts with `item` and a colon.
std::string LineOf(const std::string& output, const std::string& item) {
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        if (line.rfind(item + ":", 0) == 0) return line;
        at = end + 1;
    }
    return "";
}

class Check : public ::testing::Test {
protected:
    DriveTree Tree;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        Tree.InstallStandardTools();
        Tree.Write('C', "cartix.cfg", ConfigFileBytes());
        // Counted by name only: the archive need not even be one.
        Tree.Write('D', "GAMEBOY/GAMES/ALPHA.ZIP", "not unpacked");
        Tree.Write('D', "GAMEBOY/GAMES/BRAVO.GB", MakeCartImage("BRAVO", 0));
        Tree.MakeDir('D', "GAMEBOY/GAMES/MORE.ZIP");  // a folder is no cart
    }
    // Every entry of the drives with its size, modification time and link.
    std::string Listing() const {
        return ShellOutput("cd " + Quoted(Tree.Root) + " && find C D -printf '%p %s %T@ %l\\n' | sort");
    }
};

}  // namespace

TEST_F(Check, TheDemoLikeTreeIsAllOkInATerminal) {
    std::string before = Listing();
    CheckRun run = CheckUnderTerminal(Tree, 100, 30);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("FAULT"), std::string::npos) << run.Output;
    EXPECT_NE(LineOf(run.Output, "terminal").find("ok    100x30"), std::string::npos) << run.Output;
    EXPECT_NE(LineOf(run.Output, "picture").find("scaled down"), std::string::npos) << run.Output;
    EXPECT_NE(LineOf(run.Output, "drive D").find("ok    " + Tree.Host('D')), std::string::npos) << run.Output;
    EXPECT_NE(LineOf(run.Output, "cartix.cfg").find("ok    C:\\cartix.cfg"), std::string::npos) << run.Output;
    for (const char* item : {"emulator", "PKUNZIP", "PKZIP"})
        EXPECT_NE(LineOf(run.Output, item).find("ok    "), std::string::npos) << run.Output;
    EXPECT_NE(LineOf(run.Output, "mGBA adapter").find("not in use: the emulator is emulator-double"), std::string::npos)
        << run.Output;
    EXPECT_NE(
        LineOf(run.Output, "games")
            .find("ok    D:\\GAMEBOY\\GAMES (" + Tree.Host('D', "GAMEBOY/GAMES") + "): 1 cart archive, 1 loose image"),
        std::string::npos)
        << run.Output;
    EXPECT_EQ(Listing(), before);
}

TEST_F(Check, APictureThatFitsIsShownAtFullSize) {
    CheckRun run = CheckUnderTerminal(Tree, 160, 73);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(LineOf(run.Output, "picture").find("ok    a cart played in the terminal shows at full size"),
              std::string::npos)
        << run.Output;
}

// The configuration is found by the start's own walk of the drives, whose
// progress lines stay off the screen; the games folder is still D:'s.
TEST_F(Check, TheConfigurationFoundByTheWalkOfTheDrives) {
    unlink(Tree.Host('C', "cartix.cfg").c_str());
    Tree.Write('C', "SETUP/DEEP/cartix.cfg", ConfigFileBytes());
    Tree.MakeDir('D', "OTHER");
    std::string before = Listing();
    CheckRun run = CheckUnderTerminal(Tree, 80, 25);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(LineOf(run.Output, "cartix.cfg").find("ok    C:\\SETUP\\DEEP\\cartix.cfg"), std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("Scanning"), std::string::npos) << run.Output;
    EXPECT_NE(LineOf(run.Output, "games").find("D:\\GAMEBOY\\GAMES"), std::string::npos) << run.Output;
    EXPECT_EQ(Listing(), before);
}

// Without cartix.cfg the first start would ask: a note, and the paths a new
// file gets are the ones looked at.
TEST_F(Check, AMissingConfigurationIsANoteAndTheDefaultPathsAreLookedAt) {
    unlink(Tree.Host('C', "cartix.cfg").c_str());
    CheckRun run = CheckUnderTerminal(Tree, 80, 25);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(LineOf(run.Output, "cartix.cfg").find("note  not found: the first start asks"), std::string::npos)
        << run.Output;
    EXPECT_NE(LineOf(run.Output, "PKZIP").find("ok    c:\\util\\pkzip.exe"), std::string::npos) << run.Output;
    EXPECT_FALSE(Tree.Exists('C', "cartix.cfg"));
}

struct FaultCase {
    const char* Name;
    const char* Item;  // the line that must name the fault
    const char* Words;  // what that line says
    int Columns = 100, Rows = 30;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

class CheckFault : public Check, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CheckFault, NamesTheFaultAndChangesNothing) {
    const FaultCase& fault = GetParam();
    std::string name = fault.Name;
    std::map<std::string, std::string> env;
    if (name == "EmulatorPointsNowhere") {
        TestConfig config;
        config.EmulatorPath = "C:\\EMU\\NOWHERE.EXE";
        Tree.Write('C', "cartix.cfg", ConfigFileBytes(config));
    } else if (name == "EmulatorPathWithControlBytes") {
        TestConfig config;
        config.EmulatorPath = "C:\\\033[2J\007.EXE";
        Tree.Write('C', "cartix.cfg", ConfigFileBytes(config));
    } else if (name == "PkunzipMissing") {
        unlink(Tree.Host('C', "UTIL/PKUNZIP.EXE").c_str());
    } else if (name == "PkzipNoProgram") {
        unlink(Tree.Host('C', "UTIL/PKZIP.EXE").c_str());
        WriteHostFile(Tree.Host('C', "UTIL/PKZIP.EXE"), "MZ, a DOS program");
        chmod(Tree.Host('C', "UTIL/PKZIP.EXE").c_str(), 0755);
    } else if (name == "DriveFolderMissing") {
        env["CARTIX_DRIVES"] = Tree.Mapping() + ";E=" + Tree.Root + "/E";
    } else if (name == "ReadOnlyConfig") {
        chmod(Tree.Host('C', "cartix.cfg").c_str(), 0444);
    } else if (name == "DumbTerminal") {
        env["TERM"] = "dumb";
    } else if (name == "NoCarts") {
        unlink(Tree.Host('D', "GAMEBOY/GAMES/ALPHA.ZIP").c_str());
        unlink(Tree.Host('D', "GAMEBOY/GAMES/BRAVO.GB").c_str());
    }
    std::string before = Listing();
    CheckRun run = CheckUnderTerminal(Tree, fault.Columns, fault.Rows, env);
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    std::string line = LineOf(run.Output, fault.Item);
    EXPECT_EQ(line.rfind(std::string(fault.Item) + ":", 0), 0u) << run.Output;
    EXPECT_NE(line.find("FAULT"), std::string::npos) << run.Output;
    EXPECT_NE(line.find(fault.Words), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find_first_of("\033\007"), std::string::npos) << run.Output;
    EXPECT_EQ(Listing(), before);
    EXPECT_FALSE(Tree.Exists('E', ""));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckFault,
    ::testing::Values(FaultCase{"EmulatorPointsNowhere", "emulator",
                                "C:\\EMU\\NOWHERE.EXE not found (its folder is missing)"},
                      FaultCase{"EmulatorPathWithControlBytes", "emulator", "C:\\\\x1B[2J\\x07.EXE not found"},
                      FaultCase{"PkunzipMissing", "PKUNZIP", "not found ("},
                      FaultCase{"PkzipNoProgram", "PKZIP", "is no program"},
                      FaultCase{"DriveFolderMissing", "drives", "no such folder in \"E="},
                      FaultCase{"ReadOnlyConfig", "cartix.cfg", "C:\\cartix.cfg is read-only"},
                      FaultCase{"DumbTerminal", "terminal", "dumb cannot move the cursor"},
                      FaultCase{"NoCarts", "games", "0 cart archives, 0 loose images"},
                      FaultCase{"SmallTerminal", "terminal", "70x20 is smaller than 80x25", 70, 20}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

// A cartix.cfg on a CD-ROM is found, but the start opens it for writing too
// and stops there: the check says so, as the start meets it.
TEST_F(Check, AConfigurationOnACdromIsTheFaultTheStartMeets) {
    unlink(Tree.Host('C', "cartix.cfg").c_str());
    Tree.AddDrive('E', true);
    Tree.Write('E', "cartix.cfg", ConfigFileBytes());
    CheckRun run = CheckUnderTerminal(Tree, 100, 30);
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(LineOf(run.Output, "cartix.cfg").find("FAULT E:\\cartix.cfg lies on a CD-ROM drive"), std::string::npos)
        << run.Output;
    RunOptions start;
    start.Keys = "<Enter>";
    RunResult started = RunCartix(Tree, start);
    EXPECT_EQ(started.ExitCode, 5) << started.Stderr;
    EXPECT_NE(started.Stderr.find("I/O error 5: opening E:\\CARTIX.CFG"), std::string::npos) << started.Stderr;
}

// Run as the e2e tests run the program: standard output is a file, so the
// terminal is a fault, and the report holds no escape sequence.
TEST_F(Check, WithoutATerminalThePlainReportSaysSo) {
    std::string before = Listing();
    RunOptions options;
    options.Args = {"--check"};
    RunResult run = RunCartix(Tree, options);
    EXPECT_EQ(run.ExitCode, 1) << run.Stdout;
    EXPECT_NE(LineOf(run.Stdout, "terminal").find("FAULT standard output is no terminal"), std::string::npos)
        << run.Stdout;
    EXPECT_NE(LineOf(run.Stdout, "games").find("ok"), std::string::npos) << run.Stdout;
    EXPECT_EQ(run.Stdout.find('\033'), std::string::npos);
    EXPECT_EQ(Listing(), before);
}

// Without CARTIX_DRIVES and with an empty home the per-user tree is missing:
// what the first start makes (the tree, cartix.cfg, the links to the shipped
// tools) is a note; the carts it cannot bring are the one fault. The check
// creates nothing.
TEST_F(Check, AnEmptyHomeStaysEmpty) {
    std::string home = Tree.Root + "/home";
    ShellOutput("mkdir " + Quoted(home));
    CheckRun run = CheckUnderTerminal(Tree, 100, 30, {{"CARTIX_DRIVES", ""}, {"HOME", home}});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(
        LineOf(run.Output, "drives")
            .find("note  the per-user tree " + home + "/.cartix/C does not exist yet: the first start will create it"),
        std::string::npos)
        << run.Output;
    EXPECT_NE(LineOf(run.Output, "cartix.cfg").find("note  not found: the first start asks"), std::string::npos)
        << run.Output;
    EXPECT_NE(
        LineOf(run.Output, "PKUNZIP")
            .find("note  C:\\UTIL\\PKUNZIP.EXE is not there yet: the first start will link the shipped pkunzip (" +
                  BuiltProgram("pkunzip") + ") there"),
        std::string::npos)
        << run.Output;
    for (const char* item : {"emulator", "PKZIP", "COMMAND.COM"})
        EXPECT_NE(LineOf(run.Output, item).find("note  "), std::string::npos) << item << "\n" << run.Output;
    EXPECT_NE(
        LineOf(run.Output, "games")
            .find("FAULT no carts yet; bring them in with cartix-import SOURCE " + home + "/.cartix/C/GAMEBOY/GAMES"),
        std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("1 fault:"), std::string::npos) << run.Output;
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(home)), "");
}

namespace {
// The per-user tree as cartix-import leaves it before the first start: a
// cart in C:\GAMEBOY\GAMES, no cartix.cfg, no link yet.
struct PerUserTree {
    std::string Home, C;
    std::map<std::string, std::string> Env;
    explicit PerUserTree(const DriveTree& tree) : Home(tree.Root + "/home"), C(Home + "/.cartix/C") {
        WriteHostFile(C + "/GAMEBOY/GAMES/TETRIS~1.ZIP", "counted by name");
        Env = {{"CARTIX_DRIVES", ""}, {"HOME", Home}};
    }
};

// The programs as make install lays them out under `prefix`, without the
// shipped tool `missing`.
std::string InstallWithout(const std::string& prefix, const std::string& missing) {
    ShellOutput("cmake --install " + Quoted(CARTIX_BINARY_DIR) + " --prefix " + Quoted(prefix) + " >/dev/null 2>&1");
    unlink((prefix + "/libexec/cartix/" + missing).c_str());
    return prefix + "/bin/cartix";
}
}  // namespace

// Before the first start the links it makes are notes, and the status is 0;
// after it each link is checked as it is.
TEST_F(Check, BeforeTheFirstStartItsLinksAreNotes) {
    PerUserTree user(Tree);
    CheckRun before = CheckUnderTerminal(Tree, 100, 30, user.Env);
    EXPECT_EQ(before.ExitCode, 0) << before.Output;
    EXPECT_EQ(before.Output.find("FAULT"), std::string::npos) << before.Output;
    EXPECT_NE(LineOf(before.Output, "PKZIP")
                  .find("note  C:\\UTIL\\PKZIP.EXE is not there yet: the first start will link the shipped pkzip"),
              std::string::npos)
        << before.Output;
    EXPECT_NE(LineOf(before.Output, "COMMAND.COM").find("note  "), std::string::npos) << before.Output;
    EXPECT_NE(LineOf(before.Output, "games").find("ok    C:\\GAMEBOY\\GAMES"), std::string::npos) << before.Output;
    EXPECT_FALSE(Tree.Exists('C', "../home/.cartix/C/UTIL"));

    RunOptions start;
    start.Env = user.Env;
    start.HostCwd = user.Home;
    start.Keys =
        "<Enter><Enter>n1"
        "01"
        "5<Enter><Enter><Enter><Enter><Enter><Esc>";
    ASSERT_EQ(RunCartix(Tree, start).ExitCode, 0);
    CheckRun after = CheckUnderTerminal(Tree, 100, 30, user.Env);
    EXPECT_NE(LineOf(after.Output, "PKUNZIP").find("ok    c:\\util\\pkunzip.exe (" + user.C + "/UTIL/PKUNZIP.EXE)"),
              std::string::npos)
        << after.Output;
    EXPECT_EQ(LineOf(after.Output, "COMMAND.COM"), "") << after.Output;

    // A link that leads nowhere is taken: no start mends it, so it is a fault.
    unlink((user.C + "/UTIL/PKZIP.EXE").c_str());
    ASSERT_EQ(symlink((Tree.Root + "/gone/pkzip").c_str(), (user.C + "/UTIL/PKZIP.EXE").c_str()), 0);
    CheckRun broken = CheckUnderTerminal(Tree, 100, 30, user.Env);
    EXPECT_EQ(broken.ExitCode, 1) << broken.Output;
    EXPECT_NE(LineOf(broken.Output, "PKZIP").find("FAULT c:\\util\\pkzip.exe not found"), std::string::npos)
        << broken.Output;
    EXPECT_NE(LineOf(broken.Output, "PKZIP").find("or delete it: the next start links the shipped pkzip there"),
              std::string::npos)
        << broken.Output;
}

// A shipped tool missing from the install is a fault before the first start
// and after it, naming the file and the folder where it was expected; the
// start says the same on its screen, and the browser still opens.
TEST_F(Check, AShippedToolMissingFromTheInstallIsNamed) {
    PerUserTree user(Tree);
    std::string prefix = Tree.Root + "/prefix";
    std::string cartix = InstallWithout(prefix, "pkunzip");
    std::string fault = "C:\\UTIL\\PKUNZIP.EXE cannot be linked: the shipped pkunzip is missing, expected as " +
        prefix + "/libexec/cartix/pkunzip";
    CheckRun before = CheckUnderTerminal(Tree, 100, 30, user.Env, cartix);
    EXPECT_EQ(before.ExitCode, 1) << before.Output;
    EXPECT_NE(LineOf(before.Output, "PKUNZIP").find("FAULT " + fault), std::string::npos) << before.Output;
    EXPECT_NE(LineOf(before.Output, "PKZIP").find("note  "), std::string::npos) << before.Output;

    RunOptions start;
    start.Env = user.Env;
    start.HostCwd = user.Home;
    start.Keys =
        "<Enter><Enter><Enter>n1"
        "01"
        "5<Enter><Enter><Enter><Enter><Enter><Esc>";
    start.ScreenLog = true;
    RunResult first = RunHeadless(Tree, cartix, start);
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    ASSERT_FALSE(first.Log.empty());
    EXPECT_EQ(first.Log[0].Heading, "=== key 1 <Enter>");
    EXPECT_NE(
        first.Log[0].Text().find("C:\\UTIL\\PKUNZIP.EXE is not linked: the shipped pkunzip is missing (looked for as"),
        std::string::npos)
        << first.Log[0].Text();
    EXPECT_NE(first.Log[0].Text().find("Hit Enter to continue"), std::string::npos) << first.Log[0].Text();
    EXPECT_NE(first.Screen.Text().find("Description: .."), std::string::npos) << first.Screen.Text();

    CheckRun after = CheckUnderTerminal(Tree, 100, 30, user.Env, cartix);
    EXPECT_EQ(after.ExitCode, 1) << after.Output;
    EXPECT_NE(LineOf(after.Output, "PKUNZIP").find("FAULT " + fault), std::string::npos) << after.Output;
    EXPECT_NE(LineOf(after.Output, "PKZIP").find("ok    "), std::string::npos) << after.Output;
}

// The all-ok run in a real terminal (tmux), as a user meets it.
TEST_F(Check, AllOkInTmux) {
    if (ShellOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    std::string tmux = "tmux -L cartix-check-" + std::to_string(getpid()) + " ";
    std::string script = Tree.Root + "/run.sh";
    WriteHostFile(script,
                  "cd " + Quoted(Tree.Host('C')) +
                      "\n"
                      "CARTIX_DRIVES=" +
                      Quoted(Tree.Mapping()) + " TERM=tmux-256color " + Quoted(BuiltProgram("cartix")) +
                      " --check\n"
                      "echo \"EXIT=$?\"\n"
                      "sleep 60\n");
    std::string before = Listing();
    ShellOutput(tmux + "-f /dev/null new-session -d -x 100 -y 30 'sh " + script + "'");
    std::string pane;
    for (int i = 0; i < 500 && pane.find("EXIT=") == std::string::npos; ++i) {
        usleep(20000);
        pane = ShellOutput(tmux + "capture-pane -p -J");
    }
    ShellOutput(tmux + "kill-server 2>/dev/null");
    EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
    EXPECT_NE(pane.find("terminal:     ok    100x30, TERM tmux-256color"), std::string::npos) << pane;
    EXPECT_NE(pane.find("All is set: a cart can be run."), std::string::npos) << pane;
    EXPECT_EQ(pane.find("FAULT"), std::string::npos) << pane;
    EXPECT_EQ(Listing(), before);
}

// With the emulator path leading to the shipped mGBA adapter, where it plays
// and whether mGBA is there; CARTIX_MGBA names a stand-in, so the answer does
// not depend on this machine's mGBA.
TEST_F(Check, TheAdaptersChoiceAndItsMgba) {
    WriteScript(Tree.Root + "/bin/emulator-mgba", "exit 0\n");
    WriteScript(Tree.Root + "/bin/mgba", "exit 0\n");
    unlink(Tree.Host('C', "UTIL/VGB-DOS.EXE").c_str());
    ASSERT_EQ(symlink((Tree.Root + "/bin/emulator-mgba").c_str(), Tree.Host('C', "UTIL/VGB-DOS.EXE").c_str()), 0);
    std::string mgba = Tree.Root + "/bin/mgba";
    struct Case {
        std::map<std::string, std::string> Env;
        const char* Adapter;
        const char* Mgba;
    } cases[] = {
        {{{"DISPLAY", ":5"}, {"CARTIX_MGBA", mgba}}, "ok    plays in a window ($DISPLAY is set)", "ok    "},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"CARTIX_MGBA", mgba}},
         "ok    plays in the terminal (neither $DISPLAY nor $WAYLAND_DISPLAY is set)",
         "ok    "},
        {{{"DISPLAY", ":5"}, {"CARTIX_MGBA_UI", "terminal"}, {"CARTIX_MGBA", Tree.Root + "/nowhere"}},
         "ok    plays in the terminal (CARTIX_MGBA_UI=terminal)",
         "note  CARTIX_MGBA names"},
        {{{"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""},
          {"CARTIX_MGBA_UI", "window"},
          {"CARTIX_MGBA", Tree.Root + "/nowhere"}},
         "ok    plays in a window (CARTIX_MGBA_UI=window)",
         "FAULT CARTIX_MGBA names"},
        // A display without mgba: the adapter plays in the terminal.
        {{{"DISPLAY", ":5"}, {"CARTIX_MGBA", Tree.Root + "/nowhere"}},
         "ok    plays in the terminal ($DISPLAY is set, but mgba is not installed)",
         "note  CARTIX_MGBA names"},
        // A window asked for where there is no display: the adapter refuses.
        {{{"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""},
          {"CARTIX_MGBA_UI", "window"},
          {"CARTIX_MGBA", mgba}},
         "FAULT CARTIX_MGBA_UI=window, but there is no display",
         "ok    "},
        {{{"CARTIX_MGBA_UI", "tv"}, {"CARTIX_MGBA", mgba}},
         "FAULT CARTIX_MGBA_UI=tv is neither window nor terminal",
         "ok    "},
    };
    for (const Case& c : cases) {
        CheckRun run = CheckUnderTerminal(Tree, 100, 30, c.Env);
        EXPECT_NE(LineOf(run.Output, "mGBA adapter").find(c.Adapter), std::string::npos) << run.Output;
        EXPECT_NE(LineOf(run.Output, "mgba").find(c.Mgba), std::string::npos) << run.Output;
        bool fault = std::string(c.Adapter).find("FAULT") != std::string::npos ||
            std::string(c.Mgba).find("FAULT") != std::string::npos;
        if (fault) {
            EXPECT_EQ(run.ExitCode, 1) << run.Output;
        }
    }
}
