// Start-up switches, the progress log, cartix.cfg and the direct run, run
// end to end on the headless console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "support/e2e.h"

namespace {
// cartix.cfg: sound on, verbose 0, video 1, stereo normal, volume 15, the
// reserved bytes filled with a pattern, and `size` bytes long.
std::string ConfigBytes(std::size_t size = 1032) {
    std::string b = ConfigFileBytes({.SoundOn = true, .StereoType = 2, .Volume = 15});
    for (int i = 3; i < 259; ++i) b[i] = static_cast<char>(i);
    b[262] = '\x5A';
    b[263] = '\xA5';
    if (size > 1032) b += std::string(size - 1032, 'T');
    b.resize(size);
    return b;
}

// Keys for a plain start and quit in a directory without carts: the Enter
// after the configuration lines, the three entry listings and the weeding
// list, then Esc.
const std::string StartAndQuit = "<Enter><Enter><Enter><Enter><Enter><Esc>";
// The same where cartix.cfg is bad: the Enter after "Hit Enter to continue"
// and the questionnaire's answers (sound off, verbose 0, video 1, stereo
// normal, volume 15) come before the listings.
const std::string AskAndQuit =
    "<Enter><Enter>n012"
    "15<Enter>" +
    StartAndQuit.substr(7);

struct Machine {
    DriveTree tree;
    Machine() {
        tree.AddDrive('C');
        tree.InstallStandardTools();
        tree.Write('C', "cartix.cfg", ConfigBytes());
    }
    RunResult With(std::vector<std::string> args, const std::string& keys) {
        RunOptions o;
        o.Args = std::move(args);
        o.Keys = keys;
        o.ScreenLog = true;
        return RunCartix(tree, o);
    }
};

// The emulator double's record of its arguments.
std::string Arguments(const std::vector<std::string>& args) {
    std::string s;
    for (auto& a : args) s += "argv: " + a + "\n";
    return s;
}

}  // namespace

TEST(Switches, MessagesFollowTheSwitchTable) {
    struct Case {
        std::vector<std::string> args;
        std::string extraKeys;  // the banner's Enter comes first
        bool banner, normal, debug;
    };
    const Case cases[] = {
        {{}, "", false, false, false},
        {{"-q", "x"}, "", false, true, false},
        {{"x", "-D"}, "<Enter>", true, false, false},
        {{"-d", "-Q"}, "<Enter>", true, true, true},
        {{"-R", "x"}, "<Enter>", true, true, true},
        {{"-Q", "-R"}, "", false, true, false},
    };
    for (const Case& c : cases) {
        Machine run;
        RunResult r = run.With(c.args, c.extraKeys + StartAndQuit);
        std::string label = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
        ASSERT_EQ(r.ExitCode, 0) << label << "\n" << r.Stderr;
        EXPECT_EQ(ShownAnywhere(r, "Debug mode activated ... should be used for testing only ..."), c.banner) << label;
        EXPECT_EQ(ShownAnywhere(r, "Scanning/Reading CARTIX.CFG ..."), c.normal) << label;
        EXPECT_EQ(ShownAnywhere(r, "!! Resetting variables ..."), c.debug) << label;
        bool debugFile = c.args.size() > 0 && c.args[0] == "-R";
        EXPECT_EQ(run.tree.Exists('C', "TESTING.TST"), debugFile) << label;
    }
}

TEST(Switches, DebugLogHoldsEveryMessageWithCrLf) {
    Machine run;
    RunResult r = run.With({"-r"}, "<Enter>" + StartAndQuit);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::string log = run.tree.Read('C', "TESTING.TST");
    EXPECT_EQ(log.rfind("CARTIX.CFG found in C:\\\r\nScanning/Reading CARTIX.CFG ...\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("\r\n!! Writing to C:\\cartix.cfg ...\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nThank you for running Cartix... Shutting down.\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n!! Shutting down mouse system ...\r\n"), std::string::npos);
    // Every line ends in CR LF, none in a bare LF.
    for (std::size_t i = log.find('\n'); i != std::string::npos; i = log.find('\n', i + 1)) ASSERT_EQ(log[i - 1], '\r');
}

TEST(Config, ExactRecordIsReadAndWrittenBack) {
    Machine run;
    RunResult r = run.With({}, StartAndQuit);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    ASSERT_FALSE(r.Log.empty());
    // The three path lines and the wait for Enter come first.
    EXPECT_EQ(r.Log[0].Row(1).substr(0, 19), "C:\\UTIL\\PKUNZIP.EXE");
    EXPECT_EQ(r.Log[0].Row(2).substr(0, 17), "C:\\UTIL\\PKZIP.EXE");
    EXPECT_EQ(r.Log[0].Row(3).substr(0, 19), "C:\\UTIL\\VGB-DOS.EXE");
    EXPECT_FALSE(ShownAnywhere(r, "Bad or missing CARTIX.CFG ..."));
    EXPECT_EQ(run.tree.Read('C', "cartix.cfg"), ConfigBytes());
}

TEST(Config, ShortFileIsBadAndLongerFileIsCutWithReservedBytesKept) {
    {
        Machine run;
        run.tree.Write('C', "cartix.cfg", ConfigBytes(1031));
        RunResult r = run.With({}, AskAndQuit);
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_TRUE(ShownAnywhere(r, "Bad or missing CARTIX.CFG ..."));
        EXPECT_TRUE(ShownAnywhere(r, "Creating new CARTIX.CFG ... Hit Enter to continue"));
        EXPECT_EQ(run.tree.Read('C', "cartix.cfg").size(), 1032u);
    }
    {
        Machine run;
        run.tree.Write('C', "cartix.cfg", ConfigBytes(5000));
        RunResult r = run.With({}, StartAndQuit);
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(run.tree.Read('C', "cartix.cfg"), ConfigBytes());
    }
}

// A read-only cartix.cfg is never found; the questionnaire's save over it
// stops the program, even when it runs as root.
TEST(Config, ReadOnlyFileIsMissingAndItsRewriteStopsWithError5) {
    Machine run;
    chmod(run.tree.Host('C', "cartix.cfg").c_str(), 0444);
    RunResult r = run.With({}, AskAndQuit);
    EXPECT_EQ(r.ExitCode, 5) << r.Stderr;
    EXPECT_NE(r.Stderr.find("I/O error 5"), std::string::npos) << r.Stderr;
    EXPECT_TRUE(ShownAnywhere(r, "** Do you want sound? N"));
    EXPECT_EQ(run.tree.Read('C', "cartix.cfg"), ConfigBytes());
    EXPECT_FALSE(run.tree.Exists('C', "CARTIX.$$$"));
}

// The record is written to a sibling under a name no file uses, then moved
// over cartix.cfg; where the folder takes no new file, cartix.cfg is
// rewritten in place. A user's own files of any name are never touched.
TEST(Config, WritingBackNeverCostsAFileOrAWorkingQuit) {
    struct Case {
        const char* label;
        bool folderReadOnly, configReadOnly;
        const char* userFile;  // a file of the user's beside cartix.cfg
        bool userFileReadOnly;
        int exitCode;
    };
    const Case cases[] = {
        {"read-only folder", true, false, nullptr, false, 0},
        {"user's CARTIX.$$$", false, false, "CARTIX.$$$", false, 0},
        {"user's read-only CARTIX.$$$", false, false, "CARTIX.$$$", true, 0},
        {"read-only cartix.cfg", false, true, "CARTIX.$$$", false, 5},
    };
    for (const Case& k : cases) {
        Machine run;
        run.tree.AddDrive('D');
        run.tree.MakeDir('D', "GAMEBOY/GAMES");
        std::string folder = run.tree.Host('C', "CFG");
        run.tree.Write('C', "CFG/cartix.cfg", ConfigBytes(5000));
        if (k.userFile) run.tree.Write('C', std::string("CFG/") + k.userFile, "the user's own");
        if (k.userFileReadOnly) chmod((folder + "/" + k.userFile).c_str(), 0444);
        if (k.configReadOnly) chmod((folder + "/cartix.cfg").c_str(), 0444);
        // A read-only cartix.cfg is never found, so the program's own folder
        // is where the new one is written: the program lies in CFG here.
        std::string program = BuiltProgram("cartix");
        if (k.configReadOnly) {
            unlink(run.tree.Host('C', "cartix.cfg").c_str());
            program = folder + "/CARTIX";
            ASSERT_EQ(symlink(BuiltProgram("cartix").c_str(), program.c_str()), 0);
        }
        if (k.folderReadOnly) chmod(folder.c_str(), 0555);
        RunOptions o;
        o.Keys = k.configReadOnly ? AskAndQuit : StartAndQuit;
        o.HostCwd = folder;
        RunResult r = RunHeadless(run.tree, program, o);
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(r.ExitCode, k.exitCode) << k.label << ": " << r.Stderr;
        EXPECT_EQ(run.tree.Read('C', "CFG/cartix.cfg"), k.configReadOnly ? ConfigBytes(5000) : ConfigBytes())
            << k.label;
        if (k.exitCode) {
            EXPECT_NE(r.Stderr.find("I/O error 5: writing C:\\CFG\\cartix.cfg"), std::string::npos) << r.Stderr;
        }
        std::vector<std::string> expected = {"cartix.cfg"};
        if (k.userFile) {
            EXPECT_EQ(run.tree.Read('C', std::string("CFG/") + k.userFile), "the user's own") << k.label;
            expected.push_back(k.userFile);
        }
        if (k.configReadOnly) expected.push_back("CARTIX");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(run.tree.List('C', "CFG"), expected) << k.label;
    }
}

TEST(Config, ExhaustedScriptEndsWith125) {
    Machine run;
    RunResult r = run.With({}, "");
    EXPECT_EQ(r.ExitCode, 125);
    EXPECT_NE(r.Stderr.find("cartix: key script exhausted"), std::string::npos);
    EXPECT_TRUE(r.Screen.Valid());
}

TEST(DirectRun, CartNamesAndArchives) {
    struct Case {
        std::string arg, file;  // file created on C:\ beforehand ("" none)
        bool runs;
        std::string emulatorLast;
    };
    const Case cases[] = {
        {"tetris", "tetris.gb", true, "tetris.gb"},
        {"Tetris.Gb", "TETRIS.GB", true, "Tetris.Gb"},
        {"missing", "", false, ""},
    };
    for (const Case& c : cases) {
        Machine run;
        if (!c.file.empty()) run.tree.Write('C', c.file, std::string(32768, 'x'));
        RunOptions o;
        o.Args = {c.arg};
        o.Keys = c.runs ? "<Enter>" : StartAndQuit;
        o.Env["CARTIX_EMULATOR_LOG"] = run.tree.Root + "/emulator.log";
        RunResult r = RunCartix(run.tree, o);
        ASSERT_EQ(r.ExitCode, 0) << c.arg << "\n" << r.Stderr;
        std::string log = ReadHostFile(run.tree.Root + "/emulator.log");
        if (c.runs) {
            EXPECT_NE(log.find(Arguments({"-sound", "1", "-verbose", "0", "-video", "1", "-stereo", "normal", "-volume",
                                          "15", c.emulatorLast})),
                      std::string::npos)
                << log;
        } else {
            EXPECT_TRUE(log.empty()) << log;
        }
    }
}

TEST(DirectRun, ArchiveIsUnpackedFirstAndConfigIsNotWritten) {
    Machine run;
    // A cartix.cfg longer than a record: a normal end would cut it.
    run.tree.Write('C', "cartix.cfg", ConfigBytes(2000));
    run.tree.Write('C', "GAME.GB", std::string(32768, 'g'));
    RunOptions zip;
    zip.Args = {"-m", "GAME.ZIP", "GAME.GB"};
    ASSERT_EQ(RunHeadless(run.tree, BuiltProgram("pkzip"), zip).ExitCode, 0);
    ASSERT_FALSE(run.tree.Exists('C', "GAME.GB"));
    RunOptions o;
    o.Args = {"game.zip"};
    o.Keys = "<Enter>";
    o.Env["DOS_PATH"] = "C:\\UTIL";
    o.Env["CARTIX_EMULATOR_LOG"] = run.tree.Root + "/emulator.log";
    RunResult r = RunCartix(run.tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_TRUE(run.tree.Exists('C', "GAME.GB"));
    std::string log = ReadHostFile(run.tree.Root + "/emulator.log");
    EXPECT_NE(log.find(Arguments({"-volume", "15", "game.zip"})), std::string::npos) << log;
    EXPECT_EQ(run.tree.Read('C', "cartix.cfg").size(), 2000u);
}
