// Quick mode (--quick, CARTIX_QUICK=1): the same catalogue, description file
// and cart runs as without it, and no Enter between the start and the
// browser nor between a cart run and the next browser screen; debug mode
// keeps every wait. Headless, and in a real terminal (tmux).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"
#include "support/tmux.h"

namespace {

// The usual tree with carts in D:\GAMEBOY\GAMES: two archives (ZELDA with
// a save), a loose image the first build packs, one invalid cart and a
// subfolder.
std::string LayOutCarts(DriveTree& tree) {
    std::string games = LayOutGamesTree(tree);
    MakeZip(games + "/TETRIS.ZIP", {{"TETRIS.GB", MakeCartImage("TETRIS", 0)}});
    MakeZip(games + "/ZELDA.ZIP", {{"ZELDA.GB", MakeCartImage("ZELDA", 3)}, {"ZELDA.SAV", "old save"}});
    MakeZip(games + "/BROKEN.ZIP", {{"BROKEN.GB", MakeCartImage("BROKEN", 0x77)}});
    tree.Write('D', "GAMEBOY/GAMES/KIRBY.GB", MakeCartImage("KIRBY", 1));
    tree.MakeDir('D', "GAMEBOY/GAMES/PUZZLE");
    return games;
}

struct Outcome {
    RunResult Run;
    std::string Descriptions, EmulatorLog, Save;
    std::vector<std::string> Files, ListRows;
};

// Starts cartix on a new tree, runs the last cart (ZELDA, whose new save the
// emulator double writes) and quits; `build` is what each catalogue build
// needs typed, `start` what the start-up needs besides.
Outcome RunTheLastCart(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const std::string& start, const std::string& build) {
    DriveTree tree;
    std::string games = LayOutCarts(tree);
    RunOptions o;
    o.Args = args;
    o.Env = env;
    o.Env["CARTIX_EMULATOR_LOG"] = tree.Root + "/emulator.log";
    o.Env["CARTIX_EMULATOR_SAVE"] = "new save";
    o.Keys = start + build + "<End><Enter>" + build + "<Esc>";
    o.ScreenLog = true;
    Outcome out;
    out.Run = RunCartix(tree, o);
    out.Descriptions = tree.Read('D', "GAMEBOY/GAMES/cartix.dsc");
    // The record names the games folder, which is another one in each tree.
    out.EmulatorLog = ReadHostFile(tree.Root + "/emulator.log");
    for (std::size_t at; (at = out.EmulatorLog.find(games)) != std::string::npos;)
        out.EmulatorLog.replace(at, games.size(), "GAMES");
    out.Save = ZipMember(games + "/ZELDA.ZIP", "ZELDA.SAV");
    out.Files = tree.List('D', "GAMEBOY/GAMES");
    for (int row = 2; row <= 19; ++row) out.ListRows.push_back(out.Run.Screen.Cells(row, 1, 26));
    return out;
}

const std::string BuildEnters = "<Enter><Enter><Enter><Enter>";

}  // namespace

TEST(QuickMode, TheSameCatalogueDescriptionsAndCartRunWithoutAKeyBetween) {
    Outcome plain = RunTheLastCart({}, {}, "<Enter>", BuildEnters);
    ASSERT_EQ(plain.Run.ExitCode, 0) << plain.Run.Stderr;
    ASSERT_EQ(plain.Save, "new save");
    ASSERT_NE(plain.EmulatorLog.find("argv: ZELDA.GB"), std::string::npos) << plain.EmulatorLog;
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::map<std::string, std::string> Env;
    } cases[] = {
        {"--quick", {"--quick"}, {}},
        {"CARTIX_QUICK=1", {}, {{"CARTIX_QUICK", "1"}}},
    };
    for (const Case& c : cases) {
        Outcome quick = RunTheLastCart(c.Args, c.Env, "", "");
        ASSERT_EQ(quick.Run.ExitCode, 0) << c.Name << "\n" << quick.Run.Stderr;
        EXPECT_EQ(quick.Descriptions, plain.Descriptions) << c.Name;
        EXPECT_EQ(quick.EmulatorLog, plain.EmulatorLog) << c.Name;
        EXPECT_EQ(quick.Save, plain.Save) << c.Name;
        EXPECT_EQ(quick.Files, plain.Files) << c.Name;
        EXPECT_EQ(quick.ListRows, plain.ListRows) << c.Name;
        // One key to select, one to run, and the next one read is the
        // browser's own, after the run: nothing waited in between.
        ASSERT_EQ(quick.Run.Log.size(), 3u) << c.Name;
        EXPECT_EQ(quick.Run.Log[2].Heading, "=== key 3 <Esc>") << c.Name;
        EXPECT_NE(quick.Run.Log[0].Text().find("Current Command Line ="), std::string::npos) << c.Name;
        EXPECT_NE(quick.Run.Log[2].Text().find("Current Command Line ="), std::string::npos) << c.Name;
        for (const char* listing : {"numfiles-", "|FALSE", "|TRUE"})
            EXPECT_FALSE(ShownAnywhere(quick.Run, listing)) << c.Name << " " << listing;
    }
}

// Debug mode keeps every wait: the banner, the program paths and the
// listings are there with --quick as without it.
TEST(QuickMode, DebugModeKeepsEveryWait) {
    DriveTree tree;
    LayOutGamesTree(tree);
    RunOptions o;
    o.Args = {"--quick", "-D"};
    o.Keys = "<Enter><Enter>" + BuildEnters + "<Esc>";
    RunResult r = RunCartix(tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    o.Keys = "<Enter><Enter>" + BuildEnters.substr(7) + "<Esc>";
    EXPECT_EQ(RunCartix(tree, o).ExitCode, 125);
}

// --quick is no argument of the program's: with it the one cart named is a
// direct run, and no Enter is needed before it.
TEST(QuickMode, QuickIsTakenOutBeforeTheDirectRunIsDecided) {
    DriveTree tree;
    LayOutGamesTree(tree);
    tree.Write('C', "TETRIS.GB", MakeCartImage("TETRIS", 0));
    RunOptions o;
    o.Args = {"tetris", "--quick"};
    o.Env["CARTIX_EMULATOR_LOG"] = tree.Root + "/emulator.log";
    RunResult r = RunCartix(tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_NE(ReadHostFile(tree.Root + "/emulator.log").find("argv: tetris.gb\n"), std::string::npos);
}

// In a real terminal: from the start to the browser, and from Esc in the
// game back to the browser, no Enter is typed. The game is a stand-in that
// takes one key as the terminal sends it, then lets the emulator double
// write the new save.
TEST(QuickMode, InATerminalNoEnterFromTheStartNorFromTheGameBack) {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    DriveTree tree;
    std::string games = LayOutCarts(tree);
    std::string game = tree.Root + "/game.sh";
    WriteScript(game,
                "stty raw -echo\n"
                "printf 'GAME ON: Esc ends it\\r\\n'\n"
                "dd bs=1 count=1 >/dev/null 2>&1\n"
                "stty sane\n"
                "CARTIX_CONSOLE=headless CARTIX_EMULATOR_SAVE='new save' exec " +
                    Quoted(BuiltProgram("emulator-double")) + " \"$@\"\n");
    unlink(tree.Host('C', "UTIL/VGB-DOS.EXE").c_str());
    ASSERT_EQ(symlink(game.c_str(), tree.Host('C', "UTIL/VGB-DOS.EXE").c_str()), 0);
    TmuxSession tmux("cartix-quick");
    tmux.Start("sh " +
               WriteTerminalRun(tree.Root,
                                "cd " + Quoted(tree.Host('C')) + "\nCARTIX_DRIVES=" + Quoted(tree.Mapping()) +
                                    " TERM=tmux-256color " + Quoted(BuiltProgram("cartix")) + " --quick"));
    ASSERT_TRUE(tmux.WaitForPane("Current Command Line =", 20)) << tmux.Pane();
    EXPECT_NE(tmux.Pane().find("KIRBY.zip"), std::string::npos) << tmux.Pane();
    tmux.Send("End");
    ASSERT_TRUE(tmux.WaitForPane("Description: ZELDA")) << tmux.Pane();
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitForPane("GAME ON: Esc ends it")) << tmux.Pane();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitForPane("Current Command Line =", 20)) << tmux.Pane();
    EXPECT_EQ(ZipMember(games + "/ZELDA.ZIP", "ZELDA.SAV"), "new save");
    EXPECT_EQ(tmux.Pane().find("numfiles-"), std::string::npos) << tmux.Pane();
    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitForPane("EXIT=0")) << tmux.Pane();
}
