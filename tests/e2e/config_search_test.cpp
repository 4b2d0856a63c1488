// Where cartix finds cartix.cfg, and the first start without one: the
// questionnaire as the user sees it, the file it leaves, and what is
// current afterwards, run end to end on the headless console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/e2e.h"

namespace {
// The questionnaire's answers: a Y typed ahead together with the Enter
// that leaves "Hit Enter to continue", digits typed ahead of the verbose and
// the stereo prompt (thrown away), a refused key before each choice and two
// refused volumes.
const std::string Answers =
    "<Burst><Enter>y7</Burst>31x<Burst>03</Burst>03"
    "16<Enter>-1<Enter>15<Enter>";
// The catalogue build's three listings and the weeding list, then Esc.
const std::string BuildAndQuit = "<Enter><Enter><Enter><Enter><Esc>";

std::string Shown(const RunResult& r) {
    std::string all;
    for (auto& d : r.Log) all += d.Text() + "\n";
    return all + r.Screen.Text();
}

// The rows of every screen shown, right blanks cut, each row once in the
// order it first appeared.
std::vector<std::string> RowsShown(const RunResult& r) {
    std::vector<std::string> rows;
    std::vector<const ScreenDump*> dumps;
    for (auto& d : r.Log) dumps.push_back(&d);
    dumps.push_back(&r.Screen);
    for (const ScreenDump* d : dumps) {
        for (int row = 1; row <= 25; ++row) {
            std::string text = d->Row(row);
            text.erase(text.find_last_not_of(' ') + 1);
            if (text.empty()) continue;
            bool seen = false;
            for (auto& s : rows) seen = seen || s == text;
            if (!seen) rows.push_back(text);
        }
    }
    return rows;
}

std::size_t PositionOf(const std::vector<std::string>& rows, const std::string& prefix) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].rfind(prefix, 0) == 0) return i;
    return std::string::npos;
}

// The record the answers above give, with the default paths.
std::string AnsweredConfig(const std::string& emulator = "c:\\util\\vgb-dos.exe") {
    return ConfigFileBytes({.SoundOn = true,
                            .VerboseLevel = 1,
                            .VideoMode = 0,
                            .StereoType = 3,
                            .Volume = 15,
                            .EmulatorPath = emulator,
                            .PkunzipPath = "c:\\util\\pkunzip.exe",
                            .PkzipPath = "c:\\util\\pkzip.exe"});
}
}  // namespace

// A new user's first start: no drive mapping, a fresh home. The per-user C:
// is made with the shipped tools, the questionnaire runs, C:\cartix.cfg is
// written and the browser opens on C:; the next start asks nothing.
TEST(FirstStart, QuestionnaireWritesTheFileAndTheBrowserOpens) {
    DriveTree tree;
    std::string home = tree.Root + "/home";
    RunOptions o;
    o.Env = {{"CARTIX_DRIVES", ""}, {"CARTIX_HOME", home}};
    o.HostCwd = tree.Root;
    o.Keys = "<Enter>" + Answers + BuildAndQuit;
    o.ScreenLog = true;
    RunResult r = RunCartix(tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;

    std::vector<std::string> rows = RowsShown(r);
    const std::vector<std::string> expected = {
        "Scanning C:\\ for CARTIX.CFG ...",
        "Bad or missing CARTIX.CFG ...",
        "Creating new CARTIX.CFG ... Hit Enter to continue",
        "** Do you want sound? Y",
        "** Verbose level",
        "   0 - Silent           1 - Startup messages",
        "   2 - Illegal writes   4 - Illegal CPU ops",
        "   8 - Bank switching   -Taken from VGB.DOC",
        "/* 1-8 give you sometimes useless data when starting",
        "0 skips all that (I use) */",
        "Choice - 1",
        "** Video Mode",
        "   0 - 320x200 with title screen 1 - 320x200 without title screen",
        "   2 - 360x144 full screen mode  3 - 180x144 full screen mode",
        "Choice - 0",
        "** Stereo Type",
        "   1) mono",
        "   2) normal",
        "   3) reversed",
        "Choice - 3",
        "** Stereo volume (0..15 - Only on SBPro/16) - 15",
        "Scanning for vgb-dos.exe ...",
        "hello",
        "436000",
    };
    std::size_t last = 0;
    for (const std::string& line : expected) {
        std::size_t at = PositionOf(rows, line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << Shown(r);
        EXPECT_GE(at, last) << line;
        last = at;
    }
    // Each refused volume was blanked where the prompt stood, also after the
    // last row scrolled: once answered, the prompt row holds only the 15.
    for (const ScreenDump& d : r.Log) {
        if (d.Text().find("hello") == std::string::npos) continue;
        std::string screen = d.Text();
        EXPECT_NE(screen.find("** Stereo volume (0..15 - Only on SBPro/16) - 15 "), std::string::npos) << screen;
        EXPECT_EQ(screen.find("- 16"), std::string::npos) << screen;
        EXPECT_EQ(screen.find(" -1 "), std::string::npos) << screen;
        break;
    }
    // Colour codes are taken, not shown: "** " yellow, the question light blue.
    for (const ScreenDump& d : r.Log)
        for (int row = 1; row <= 25; ++row)
            if (d.Row(row).rfind("** Do you want sound?", 0) == 0) {
                EXPECT_EQ(d.Attr(1, row), 0x0E);
                EXPECT_EQ(d.Attr(4, row), 0x09);
            }
    // The browser came up on C:, the tools in UTIL.
    EXPECT_NE(r.Log.back().Text().find(" UTIL          <DIR>"), std::string::npos) << r.Log.back().Text();
    EXPECT_EQ(ReadHostFile(home + "/C/cartix.cfg"), AnsweredConfig());
    for (const char* tool : {"UTIL/PKZIP.EXE", "UTIL/PKUNZIP.EXE", "UTIL/VGB-DOS.EXE", "COMMAND.COM"})
        EXPECT_EQ(access((home + "/C/" + tool).c_str(), X_OK), 0) << tool;

    o.Keys = "<Enter>" + BuildAndQuit;
    RunResult again = RunCartix(tree, o);
    ASSERT_EQ(again.ExitCode, 0) << again.Stderr;
    EXPECT_EQ(Shown(again).find("Bad or missing"), std::string::npos);
    EXPECT_EQ(Shown(again).find("Scanning C:"), std::string::npos);
}

// Found deep inside D: by the walk: the scanning lines, then the folder;
// shutdown writes the record back there, and a cart named alone is looked
// up in the folder the walk left current.
TEST(ConfigSearch, FoundDeepOnDIsUsedThereAndLeftCurrent) {
    DriveTree tree;
    tree.AddDrive('C');
    tree.InstallStandardTools();
    tree.AddDrive('D');
    tree.MakeDir('D', "GAMEBOY/GAMES");
    tree.Write('D', "GAMEBOY/SAVES/CFG/cartix.cfg", ConfigFileBytes({.Volume = 9}) + std::string(100, 'x'));
    tree.Write('D', "GAMEBOY/SAVES/CFG/TETRIS.GB", std::string(32768, 't'));
    RunOptions o;
    o.Args = {"-Q", "-q"};
    o.Keys = "<Enter>" + BuildAndQuit;
    o.ScreenLog = true;
    RunResult r = RunCartix(tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::vector<std::string> rows = RowsShown(r);
    std::size_t c = PositionOf(rows, "Scanning C:\\ for CARTIX.CFG ...");
    std::size_t d = PositionOf(rows, "Scanning D:\\ for CARTIX.CFG ...");
    std::size_t found = PositionOf(rows, "CARTIX.CFG found in D:\\GAMEBOY\\SAVES\\CFG\\");
    ASSERT_NE(found, std::string::npos) << Shown(r);
    EXPECT_LT(c, d);
    EXPECT_LT(d, found);
    EXPECT_FALSE(ShownAnywhere(r, "Bad or missing"));
    EXPECT_EQ(tree.Read('D', "GAMEBOY/SAVES/CFG/cartix.cfg"), ConfigFileBytes({.Volume = 9}));
    EXPECT_FALSE(tree.Exists('C', "cartix.cfg"));

    o.Args = {"TETRIS"};
    o.Keys = "<Enter>";
    o.Env["CARTIX_EMULATOR_LOG"] = tree.Root + "/emulator.log";
    r = RunCartix(tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_NE(ReadHostFile(tree.Root + "/emulator.log").find("argv: TETRIS.gb\n"), std::string::npos);
}

// Found nowhere: every drive up to the last is scanned, the new file goes
// to the program's own folder, and the start directory is current again.
// A vgb-dos.exe along the DOS PATH becomes the emulator's path.
TEST(ConfigSearch, NowhereCreatesItInTheProgramsFolderAndReturnsToTheStart) {
    DriveTree tree;
    tree.AddDrive('C');
    tree.InstallStandardTools();
    tree.AddDrive('E');
    tree.MakeDir('C', "CARTIX");
    tree.Write('C', "START/TETRIS.GB", std::string(32768, 't'));
    std::string program = tree.Host('C', "CARTIX/CARTIX");
    ASSERT_EQ(symlink(BuiltProgram("cartix").c_str(), program.c_str()), 0);
    RunOptions o;
    o.Args = {"tetris"};
    o.Keys = "<Enter>" + Answers;
    o.HostCwd = tree.Host('C', "START");
    o.Env["DOS_PATH"] = "C:\\UTIL";
    o.Env["CARTIX_EMULATOR_LOG"] = tree.Root + "/emulator.log";
    o.ScreenLog = true;
    RunResult r = RunHeadless(tree, program, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::vector<std::string> rows = RowsShown(r);
    for (char letter : {'C', 'D', 'E'})
        EXPECT_NE(PositionOf(rows, std::string("Scanning ") + letter + ":\\ for CARTIX.CFG ..."), std::string::npos)
            << letter;
    EXPECT_EQ(tree.Read('C', "CARTIX/cartix.cfg"), AnsweredConfig("C:\\UTIL\\vgb-dos.exe"));
    EXPECT_NE(ReadHostFile(tree.Root + "/emulator.log").find("argv: tetris.gb\n"), std::string::npos);
}
