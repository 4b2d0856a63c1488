// The mGBA adapter: with a stand-in mgba that records what it was given
// (the mapping of every option, the codes file, the palette, the save rules),
// and with the real mGBA headless, alone and through Cartix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {

// An 8 KiB save (the size mGBA gives a cart of type 3) filled with `fill`,
// its first byte `first`.
std::string Save(char first, char fill = 'o') {
    std::string s(0x2000, fill);
    s[0] = first;
    return s;
}

// ---- With a stand-in mgba ----------------------------------------------

// The folder the adapter keeps its runs' private folders in, under the
// state folder `state` it is given; whether none is left there.
std::string RunsUnder(const std::string& state) { return state + "/cartix/emulator-mgba"; }
bool NoRunsLeft(const std::string& runs) { return !fs::exists(runs) || fs::is_empty(runs); }

// C:\GAMES holds the carts; the stand-in appends its arguments (one a line,
// then "end"), the codes file it finds beside the image and the size of
// the save it found to a log, and writes FAKE_SAVE (a host file) as mGBA's
// save; FAKE_SIGNAL ends it by that signal, FAKE_STATUS with that status,
// FAKE_WAIT keeps it running until it is ended.
struct AdapterTest : ::testing::Test {
    DriveTree Tree;
    std::string Games, Fake, Log, State, Runs;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.MakeDir('C', "GAMES");
        Games = Tree.Host('C', "GAMES");
        Fake = Tree.Root + "/fake/mgba";
        Log = Tree.Root + "/mgba.log";
        State = Tree.Root + "/state dir;$(touch x)";
        Runs = RunsUnder(State);
        fs::create_directories(Fake.substr(0, Fake.rfind('/')));
        WriteScript(Fake, "log=" + Quoted(Log) + R"SH(
for a in "$@"; do printf '%s\n' "$a"; done >> "$log"
echo end >> "$log"
for rom; do :; done
dir=${rom%/*}
if [ -e "$dir/cart.cheats" ]; then echo cheats >> "$log"; cat "$dir/cart.cheats" >> "$log"; fi
if [ -e "$dir/cart.sav" ]; then echo "save given $(wc -c < "$dir/cart.sav")" >> "$log"; fi
[ -n "$FAKE_SAVE" ] && cp "$FAKE_SAVE" "$dir/cart.sav"
[ -n "$FAKE_SIGNAL" ] && kill -s "$FAKE_SIGNAL" $$
[ -n "$FAKE_WAIT" ] && exec sleep 600
exit ${FAKE_STATUS:-0}
)SH");
    }
    void Cart(const std::string& name, std::uint8_t type = 0x03) {
        WriteHostFile(Games + "/" + name, MakeCartImage("TEST", type, 32768, BootCounterProgram()));
    }
    std::map<std::string, std::string> Environment(const std::map<std::string, std::string>& env) const {
        std::map<std::string, std::string> all = {{"CARTIX_MGBA", Fake},        {"XDG_STATE_HOME", State},
                                                  {"CARTIX_MGBA_SECONDS", ""},  {"SDL_VIDEODRIVER", "dummy"},
                                                  {"SDL_AUDIODRIVER", "dummy"}, {"CARTIX_MGBA_UI", "window"}};
        for (auto& [k, v] : env) all[k] = v;
        return all;
    }
    RunResult Adapter(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                      const std::string& cwd = "") {
        RunOptions o;
        o.Args = args;
        o.HostCwd = cwd.empty() ? Games : cwd;
        o.Env = Environment(env);
        o.TimeoutSeconds = 30;
        return RunHeadless(Tree, BuiltProgram("emulator-mgba"), o);
    }
    // mGBA's arguments between the two fixed folder settings and the image,
    // after checking those: the private folder among the runs', the image in it.
    std::vector<std::string> Settings() {
        std::vector<std::string> argv;
        std::ifstream in(Log);
        std::string line;
        while (std::getline(in, line) && line != "end") argv.push_back(line);
        EXPECT_GE(argv.size(), 5u);
        if (argv.size() < 5) return {};
        std::string folder = argv[1].substr(std::string("savegamePath=").size());
        EXPECT_EQ(folder.rfind(Runs + "/run.", 0), 0u) << folder;
        EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 4),
                  (std::vector<std::string>{"-C", "savegamePath=" + folder, "-C", "cheatsPath=" + folder}));
        EXPECT_EQ(argv.back(), folder + "/cart.gb");
        return std::vector<std::string>(argv.begin() + 4, argv.end() - 1);
    }
    // What the log holds after the arguments.
    std::string AfterArguments() {
        std::string log = ReadHostFile(Log);
        auto end = log.find("end\n");
        return end == std::string::npos ? "" : log.substr(end + 4);
    }
    std::string SaveFile(const std::string& bytes) {
        std::string path = Tree.Root + "/written.sav";
        WriteHostFile(path, bytes);
        return path;
    }
};

TEST_F(AdapterTest, CartRunMapsEveryOptionOfTheSettingsFile) {
    Cart("TETRIS.GB");
    Tree.Write('C', "GAMES/tetris.cfg",
               "-sound 1\r\n-verbose 2\r\n-video 3\r\n-stereo normal\r\n-volume 15\r\n-nodelay -vperiod\r\n"
               "-cheat 00A-17B-C49\r\n-cheat 3e1-6cf\r\n");
    RunResult r = Adapter({"TETRIS.GB"});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Settings(),
              (std::vector<std::string>{"-C", "mute=0", "-C", "volume=256", "-4", "-l", "15", "-C", "audioSync=0", "-C",
                                        "videoSync=0"}));
    // One enabled set per code, upper-cased, in the cheats file mGBA reads
    // beside the image by itself (not given with -c, after which mGBA 0.10
    // aborts at its end).
    EXPECT_EQ(AfterArguments(), "cheats\n# 00A-17B-C49\n00A-17B-C49\n# 3E1-6CF\n3E1-6CF\n");
    // -vperiod lost its value to the line pairing, so it takes none here.
    EXPECT_EQ(r.Stderr, "emulator-mgba: ignoring -vperiod without a value\n");
}

TEST_F(AdapterTest, DirectRunMapsTheCommandLine) {
    struct Case {
        std::string Options;
        std::vector<std::string> Settings;
        std::string Warnings;
    };
    const Case cases[] = {
        {"-sound 0 -verbose 0 -video 0", {"-C", "mute=1", "-1", "-l", "3"}, ""},
        {"-sound 1 -verbose 1 -video 1 -stereo mono -volume 0",
         {"-C", "mute=0", "-C", "volume=0", "-2", "-l", "7"},
         ""},
        {"-sound 1 -verbose 4 -video 2 -stereo reversed -volume 7",
         {"-C", "mute=0", "-C", "volume=119", "-3", "-l", "79"},
         ""},
        {"-SOUND 1 -Verbose 8 -vperiod 5000", {"-C", "mute=0", "-l", "127"}, ""},
        // Values mGBA would take without a word are refused here.
        {"-sound 2 -verbose 3 -video 4 -volume 16 -cheat 12-345 -c0 12345G -bogus",
         {},
         "emulator-mgba: ignoring -sound 2\nemulator-mgba: ignoring -verbose 3\nemulator-mgba: ignoring -video 4\n"
         "emulator-mgba: ignoring -volume 16\nemulator-mgba: ignoring -cheat 12-345\n"
         "emulator-mgba: ignoring -c0 12345G\nemulator-mgba: ignoring unknown option -bogus\n"},
    };
    Cart("TETRIS.GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        fs::remove(Log);
        std::vector<std::string> args;
        std::string word;
        for (std::istringstream in(c.Options); in >> word;) args.push_back(word);
        args.push_back("tetris.gb");
        RunResult r = Adapter(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(Settings(), c.Settings);
        EXPECT_EQ(r.Stderr, c.Warnings);
    }
}

TEST_F(AdapterTest, ColourOptionsBecomeTheTwelvePaletteEntries) {
    struct Case {
        std::string Options;
        std::vector<std::string> Palette;  // "index=RRGGBB"
    };
    const std::string general = "-c0 000000 -c1 111111 -c2 222222 -c3 333333";
    const Case cases[] = {
        {general,
         {"0=000000", "1=111111", "2=222222", "3=333333", "4=000000", "5=111111", "6=222222", "7=333333", "8=000000",
          "9=111111", "10=222222", "11=333333"}},
        {general + " -bc0 b0b0b0 -bc3 B3B3B3 -sc1 5151AA -wc2 C2C2C2",
         {"0=B0B0B0", "1=111111", "2=222222", "3=B3B3B3", "4=000000", "5=5151AA", "6=222222", "7=333333", "8=000000",
          "9=5151AA", "10=222222", "11=333333"}},
        // Without background colours the window colours stand for them.
        {"-wc0 C0C0C0 -wc3 C3C3C3 -sc0 505050", {"0=C0C0C0", "3=C3C3C3", "4=505050", "8=505050"}},
        // A colour that is not six hex digits counts as not given.
        {"-bc1 12345 -wc1 ABCDEF", {"1=ABCDEF"}},
    };
    Cart("TETRIS.GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        Tree.Write('C', "GAMES/TETRIS.CFG", c.Options);
        fs::remove(Log);
        RunResult r = Adapter({"TETRIS.GB"});
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        std::vector<std::string> expected;
        for (const std::string& p : c.Palette) {
            auto eq = p.find('=');
            expected.insert(expected.end(), {"-C", "gb.pal[" + p.substr(0, eq) + "]=0x" + p.substr(eq + 1)});
        }
        EXPECT_EQ(Settings(), expected);
    }
}

TEST_F(AdapterTest, NamesWithBlanksAndShellCharactersStayOneArgument) {
    // Run by hand: host names, no drive mapping.
    const std::string name = "my cart;$(touch y) 'x'.gb";
    Cart(name);
    WriteHostFile(Games + "/my cart;$(touch y) 'x'.SAV", Save('\1'));
    RunResult r = Adapter({"-sound", "0", name}, {{"CARTIX_DRIVES", ""}, {"FAKE_SAVE", SaveFile(Save('\2'))}});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Settings(), (std::vector<std::string>{"-C", "mute=1"}));
    EXPECT_EQ(AfterArguments(), "save given 8192\n");
    EXPECT_EQ(ReadHostFile(Games + "/my cart;$(touch y) 'x'.SAV"), Save('\2'));
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"my cart;$(touch y) 'x'.SAV", name}));
    EXPECT_FALSE(fs::exists(Games + "/x") || fs::exists(Games + "/y") || fs::exists(Runs + "/x"));
    EXPECT_TRUE(NoRunsLeft(Runs));
}

TEST_F(AdapterTest, DirectRunOfAnArchiveRunsTheImageUnpackedBesideIt) {
    Tree.Write('C', "GAMES/ZELDA.ZIP", "an archive");
    Cart("zelda.gb");
    RunResult r = Adapter({"-sound", "0", "ZELDA.ZIP"}, {{"FAKE_SAVE", SaveFile(Save('\3'))}});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Settings(), (std::vector<std::string>{"-C", "mute=1"}));
    EXPECT_EQ(Tree.Read('C', "GAMES/ZELDA.SAV"), Save('\3'));

    // Without the image: a message, and nothing changes.
    fs::remove(Games + "/zelda.gb");
    fs::remove(Log);
    r = Adapter({"-sound", "0", "ZELDA.ZIP"}, {{"FAKE_SAVE", SaveFile(Save('\4'))}});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stderr, "emulator-mgba: ZELDA.ZIP is an archive and no unpacked image ZELDA.GB is beside it\n");
    EXPECT_FALSE(fs::exists(Log));
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"ZELDA.SAV", "ZELDA.ZIP"}));
    EXPECT_EQ(Tree.Read('C', "GAMES/ZELDA.SAV"), Save('\3'));
}

TEST_F(AdapterTest, TheSaveIsReplacedOnlyByAWholeNewOneAndAnOddEndIsOneLine) {
    struct Case {
        std::string Label;
        std::string Written;  // what mGBA writes as its save; "-" for none
        std::string Status, Signal;  // how mGBA ends
        int Exit;
        bool Replaced;
        std::string Said;
    };
    const std::string me = "emulator-mgba: ";
    const Case cases[] = {
        {"a whole new save", Save('\2'), "0", "", 0, true, ""},
        {"a whole save, then mGBA fails", Save('\2'), "3", "", 1, true,
         me + "mgba ended with status 3; the save it wrote is kept\n"},
        // No abort is taken for a normal end, whatever mGBA 0.10 is known for.
        {"a whole save, then mGBA aborts", Save('\2'), "0", "ABRT", 1, true,
         me + "mgba was ended by signal 6 (Aborted); the save it wrote is kept\n"},
        {"a save shorter than the cart's", "short", "0", "", 0, false,
         me + "the save mgba wrote is not whole, so the old one stays\n"},
        {"a short save, then mGBA crashes", "short", "0", "SEGV", 1, false,
         me +
             "mgba was ended by signal 11 (Segmentation fault); the save it wrote is not whole, so the old one "
             "stays\n"},
        {"no save", "-", "0", "", 0, false, ""},
        {"no save and mGBA fails", "-", "3", "", 1, false, me + "mgba ended with status 3; the save is as it was\n"},
    };
    Cart("TETRIS.GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // The old save's case is kept.
        Tree.Write('C', "GAMES/Tetris.Sav", Save('\1'));
        std::map<std::string, std::string> env = {{"FAKE_STATUS", c.Status}, {"FAKE_SIGNAL", c.Signal}};
        if (c.Written != "-") env["FAKE_SAVE"] = SaveFile(c.Written);
        fs::remove(Log);
        RunResult r = Adapter({"TETRIS.GB"}, env);
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Stderr;
        EXPECT_EQ(r.Stderr, c.Said);
        EXPECT_EQ(AfterArguments(), "save given 8192\n");
        EXPECT_EQ(Tree.Read('C', "GAMES/Tetris.Sav"), c.Replaced ? c.Written : Save('\1'));
        EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "Tetris.Sav"}));
        EXPECT_TRUE(NoRunsLeft(Runs));
    }
}

// A save is whole when it is as large as the one mGBA 0.10 writes for the
// cart: the RAM the header gives (code 1's 2 KiB as 8 KiB), MBC2's 256
// bytes, the RAM and the clock after it for MBC3 (48 bytes) and HuC3 (136),
// MBC7's 256, TAMA5's 32, the Pocket Camera's 8 KiB without RAM code.
TEST_F(AdapterTest, ASaveIsWholeWhenItIsAsLargeAsMgbaMakesItForTheCart) {
    struct Case {
        std::uint8_t Type, RamCode;
        std::size_t Whole;
    };
    const Case cases[] = {
        {0x03, 1, 0x2000},      {0x03, 4, 0x20000}, {0x06, 0, 256},     {0x06, 3, 256},          {0x0F, 2, 0x2000 + 48},
        {0x10, 3, 0x8000 + 48}, {0x13, 5, 0x10000}, {0x1B, 4, 0x20000}, {0x1E, 2, 0x2000},       {0x22, 0, 256},
        {0xFC, 0, 0x2000},      {0xFC, 4, 0x20000}, {0xFD, 2, 32},      {0xFE, 2, 0x2000 + 136}, {0xFF, 3, 0x8000},
    };
    for (const Case& c : cases) {
        for (std::size_t size : {c.Whole - 1, c.Whole}) {
            SCOPED_TRACE(::testing::Message() << "type " << std::hex << int(c.Type) << ", RAM code " << int(c.RamCode)
                                              << std::dec << ", " << size << " bytes");
            std::string image = MakeCartImage("TEST", c.Type, 32768, BootCounterProgram());
            image[0x149] = static_cast<char>(c.RamCode);
            WriteHostFile(Games + "/TETRIS.GB", image);
            fs::remove(Games + "/TETRIS.SAV");
            RunResult r = Adapter({"TETRIS.GB"}, {{"FAKE_SAVE", SaveFile(std::string(size, '\x5A'))}});
            EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
            bool whole = size == c.Whole;
            EXPECT_EQ(r.Stderr, whole ? "" : "emulator-mgba: the save mgba wrote is not whole, so none is kept\n");
            EXPECT_EQ(Tree.Exists('C', "GAMES/TETRIS.SAV"), whole);
        }
    }
}

TEST_F(AdapterTest, ANewSaveGetsTheNameOfTheCart) {
    Cart("TETRIS.GB");
    RunResult r = Adapter({"TETRIS.GB"}, {{"FAKE_SAVE", SaveFile(Save('\1'))}});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(AfterArguments(), "");
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));
}

TEST_F(AdapterTest, ACartWithoutBatteryGetsNoSaveAndKeepsNone) {
    Cart("TETRIS.GB", 0x01);
    Tree.Write('C', "GAMES/TETRIS.SAV", "left alone");
    RunResult r = Adapter({"TETRIS.GB"}, {{"FAKE_SAVE", SaveFile(Save('\1'))}});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(AfterArguments(), "");
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), "left alone");
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));
}

TEST_F(AdapterTest, AReadOnlySaveOrACdromIsNeverWritten) {
    Cart("TETRIS.GB");
    Tree.Write('C', "GAMES/TETRIS.SAV", Save('\1'));
    fs::permissions(Games + "/TETRIS.SAV", fs::perms::owner_read | fs::perms::group_read);
    RunResult r = Adapter({"TETRIS.GB"}, {{"FAKE_SAVE", SaveFile(Save('\2'))}});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stderr, "emulator-mgba: TETRIS.SAV is read-only, so the save of this run is not kept\n");
    EXPECT_EQ(AfterArguments(), "save given 8192\n");
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));

    Tree.AddDrive('D', true);
    WriteHostFile(Tree.Host('D', "TETRIS.GB"), MakeCartImage("TEST", 0x03));
    RunOptions o;
    o.Args = {"TETRIS.GB"};
    o.HostCwd = Tree.Host('D');
    o.Env = Environment({{"FAKE_SAVE", SaveFile(Save('\2'))}});
    r = RunHeadless(Tree, BuiltProgram("emulator-mgba"), o);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stderr, "emulator-mgba: the cart is on a CD-ROM, so the save of this run is not kept\n");
    EXPECT_EQ(Tree.List('D'), (std::vector<std::string>{"TETRIS.GB"}));
    EXPECT_TRUE(NoRunsLeft(Runs));
}

TEST_F(AdapterTest, MissingMgbaCartOrDisplayIsAClearError) {
    Cart("TETRIS.GB");
    Tree.Write('C', "GAMES/TETRIS.SAV", Save('\1'));
    RunResult r = Adapter({"TETRIS.GB"}, {{"CARTIX_MGBA", Tree.Root + "/nowhere/mgba"}});
    EXPECT_EQ(r.ExitCode, 127);
    EXPECT_EQ(r.Stderr.substr(0, r.Stderr.find('\n') + 1),
              "emulator-mgba: mgba not found; install the mgba-sdl package\n");
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));

    // Without a display mGBA would wait for ever.
    r = Adapter({"TETRIS.GB"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stderr, "emulator-mgba: no display for mGBA's window (DISPLAY and WAYLAND_DISPLAY are not set)\n");
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));

    // Nor a terminal to play in (standard input is /dev/null here); the
    // terminal needs no mgba program.
    struct NoTerminal {
        std::string Ui, Message;
    } noTerminal[] = {
        {"",
         "emulator-mgba: no display (DISPLAY and WAYLAND_DISPLAY are not set) and no terminal to play in: "
         "standard input and output are not a terminal\n"},
        {"terminal", "emulator-mgba: no terminal to play in: standard input and output are not a terminal\n"},
    };
    for (const NoTerminal& c : noTerminal) {
        SCOPED_TRACE(c.Ui);
        r = Adapter({"TETRIS.GB"},
                    {{"DISPLAY", ""},
                     {"WAYLAND_DISPLAY", ""},
                     {"CARTIX_MGBA_UI", c.Ui},
                     {"CARTIX_MGBA", Tree.Root + "/nowhere/mgba"}});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Stderr, c.Message);
        EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));
        EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));
        EXPECT_TRUE(NoRunsLeft(Runs));
    }
    r = Adapter({"TETRIS.GB"}, {{"CARTIX_MGBA_UI", "tv"}});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stderr, "emulator-mgba: CARTIX_MGBA_UI must be window or terminal, not tv\n");

    r = Adapter({"PACMAN.GB"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stderr, "emulator-mgba: cart PACMAN.GB not found\n");
    r = Adapter({});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_FALSE(fs::exists(Log));
}

TEST_F(AdapterTest, AFirstSaveGoesBesideTheImageWhereverTheRunStarts) {
    struct Case {
        std::string Label;
        bool DosView;
        std::string Cwd;  // host folder the run starts in
        std::vector<std::string> Args;
    };
    const std::string home = Tree.Root + "/home";
    fs::create_directories(home);
    const Case cases[] = {
        {"by hand, an absolute path", false, home, {"-sound", "0", Games + "/TETRIS.GB"}},
        {"by hand, a relative path, options from the settings file", false, home, {"../C/GAMES/TETRIS.GB"}},
        {"in the DOS view, from C:\\", true, Tree.Host('C'), {"-sound", "0", "GAMES\\TETRIS.GB"}},
        {"in the DOS view, from outside every drive", true, home, {"C:\\GAMES\\TETRIS.GB"}},
    };
    Cart("TETRIS.GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::remove(Games + "/TETRIS.SAV");
        std::map<std::string, std::string> env = {{"FAKE_SAVE", SaveFile(Save('\1'))}};
        if (!c.DosView) env["CARTIX_DRIVES"] = "";
        RunResult r = Adapter(c.Args, env, c.Cwd);
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));
        EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));
        EXPECT_TRUE(fs::is_empty(home));
        EXPECT_EQ(Tree.List('C'), (std::vector<std::string>{"GAMES"}));
    }
}

TEST_F(AdapterTest, ASaveThatIsALinkStaysALinkAndOneLeadingOutsideTheDriveIsNotTouched) {
    struct Case {
        std::string Label;
        bool DosView;
        std::string Link;  // what GAMES/TETRIS.SAV links to
        std::string Named;  // the host file the link names
        bool Existed;  // Named held the old save
        bool InReach;
    };
    const std::string outside = Tree.Root + "/outside/secret";
    const Case cases[] = {
        {"to a file on the drive", true, Tree.Host('C', "SAVES/TETRIS.SAV"), Tree.Host('C', "SAVES/TETRIS.SAV"), true,
         true},
        {"relative, through a second link", true, "../SAVES/VIA.SAV", Tree.Host('C', "SAVES/TETRIS.SAV"), true, true},
        {"to a file on the drive not there yet", true, "../SAVES/NEW.SAV", Tree.Host('C', "SAVES/NEW.SAV"), false,
         true},
        {"to a file outside the drive", true, outside, outside, true, false},
        {"by hand, to a file elsewhere", false, outside, outside, true, true},
    };
    Cart("TETRIS.GB");
    Tree.MakeDir('C', "SAVES");
    fs::create_directories(Tree.Root + "/outside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        for (const std::string& f : {Games + "/TETRIS.SAV", Tree.Host('C', "SAVES/VIA.SAV"),
                                     Tree.Host('C', "SAVES/TETRIS.SAV"), Tree.Host('C', "SAVES/NEW.SAV"), outside})
            fs::remove(f);
        fs::create_symlink("TETRIS.SAV", Tree.Host('C', "SAVES/VIA.SAV"));
        fs::create_symlink(c.Link, Games + "/TETRIS.SAV");
        if (c.Existed) WriteHostFile(c.Named, Save('\1'));
        std::map<std::string, std::string> env = {{"FAKE_SAVE", SaveFile(Save('\2'))}};
        if (!c.DosView) env["CARTIX_DRIVES"] = "";
        fs::remove(Log);
        RunResult r = Adapter({"TETRIS.GB"}, env);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        // The old save is read through a link in reach, never through one out of it.
        EXPECT_EQ(AfterArguments(), c.Existed && c.InReach ? "save given 8192\n" : "");
        EXPECT_EQ(r.Stderr,
                  c.InReach ? ""
                            : "emulator-mgba: TETRIS.SAV is a link leading outside the cart's drive, so the "
                              "save of this run is not kept\n");
        EXPECT_TRUE(fs::is_symlink(Games + "/TETRIS.SAV"));
        EXPECT_EQ(fs::read_symlink(Games + "/TETRIS.SAV"), c.Link);
        EXPECT_EQ(ReadHostFile(c.Named), c.InReach ? Save('\2') : Save('\1'));
        EXPECT_TRUE(NoRunsLeft(Runs));
    }
}

TEST_F(AdapterTest, TheSaveIsWrittenThroughTheArchiversLockedTemporariesAndSweepsStaleOnes) {
    Cart("TETRIS.GB");
    Tree.Write('C', "GAMES/TETRIS.SAV", Save('\1'));
    // Slot 0 left by a killed run, slot 1 held by a run that lives.
    Tree.Write('C', "GAMES/.cartix-tmp.0", "left by a killed run");
    Tree.Write('C', "GAMES/.cartix-tmp.1", "held");
    pid_t holder = fork();
    if (holder == 0) {
        setpgid(0, 0);
        execlp("flock", "flock", (Games + "/.cartix-tmp.1").c_str(), "sleep", "600", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(WaitFor([&] {
        return ShellOutput("flock -n " + Quoted(Games + "/.cartix-tmp.1") + " true || echo held") == "held\n";
    }));
    RunResult r = Adapter({"TETRIS.GB"}, {{"FAKE_SAVE", SaveFile(Save('\2'))}});
    kill(-holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\2'));
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{".cartix-tmp.1", "TETRIS.GB", "TETRIS.SAV"}));
    EXPECT_EQ(Tree.Read('C', "GAMES/.cartix-tmp.1"), "held");
}

// A run killed after mGBA wrote its save leaves its private folder; the next
// run of the adapter, whichever cart it plays, settles it.
struct KilledRunTest : AdapterTest {
    // Runs TETRIS.GB with `old` as its save ("-" for none), kills the
    // adapter with SIGKILL once mGBA has written `written`, and waits until
    // mGBA is gone too.
    // The adapter on TETRIS.GB in the games folder, not waited for: the fake
    // mgba writes `written` as its save and waits. Quiet: no terminal.
    pid_t StartWaitingRun(const std::string& written) {
        std::map<std::string, std::string> env =
            Environment({{"FAKE_SAVE", SaveFile(written)}, {"FAKE_WAIT", "1"}, {"CARTIX_DRIVES", Tree.Mapping()}});
        std::vector<std::string> envLines = ChildEnvironmentLines({}, env);
        std::vector<char*> envp = ExecPointers(envLines);
        std::string program = BuiltProgram("emulator-mgba");
        std::vector<std::string> all = {program, "TETRIS.GB"};
        std::vector<char*> argv = ExecPointers(all);
        pid_t adapter = fork();
        if (adapter == 0) {
            int nowhere = open("/dev/null", O_RDWR);
            dup2(nowhere, 0);
            dup2(nowhere, 2);
            if (chdir(Games.c_str()) != 0) _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return adapter;
    }
    void KillMidRun(const std::string& old, const std::string& written) {
        fs::remove(Games + "/TETRIS.SAV");
        if (old != "-") Tree.Write('C', "GAMES/TETRIS.SAV", old);
        pid_t adapter = StartWaitingRun(written);
        ASSERT_GT(adapter, 0);
        pid_t mgba = 0;
        EXPECT_TRUE(WaitFor([&] {
            std::vector<pid_t> children = ChildrenOf(adapter);
            mgba = children.empty() ? 0 : children[0];
            return mgba > 0 && WorkingSave() == written;
        }));
        kill(adapter, SIGKILL);
        waitpid(adapter, nullptr, 0);
        EXPECT_TRUE(WaitFor([&] { return mgba == 0 || !ProcessAlive(mgba); }, 10));
    }
    std::string WorkingSave() {
        if (!fs::exists(Runs)) return "";
        for (auto& e : fs::directory_iterator(Runs)) {
            std::string save = e.path().string() + "/cart.sav";
            if (fs::exists(save)) return ReadHostFile(save);
        }
        return "";
    }
    // A run of another cart, which sweeps.
    RunResult Sweep() {
        if (!fs::exists(Games + "/OTHER.GB")) Cart("OTHER.GB", 0x01);
        return Adapter({"OTHER.GB"});
    }
};

TEST_F(KilledRunTest, TheNextRunPutsBackAWholeNewerSaveOverTheOneItStartedFrom) {
    const std::string putBack =
        "emulator-mgba: an earlier run of C:\\GAMES\\TETRIS.GB was cut off; its save is put back as "
        "C:\\GAMES\\TETRIS.SAV\n";
    struct Case {
        std::string Label;
        std::string Old;  // the save at the start; "-" for none
        std::string Written;  // what mGBA wrote before the kill
        std::string Since;  // the cart's save when the next run comes; "-" for none
        bool PutBack;
    };
    const Case cases[] = {
        {"a newer save over the old one", Save('\1'), Save('\2'), Save('\1'), true},
        {"a first save", "-", Save('\2'), "-", true},
        {"the cart's save changed since", Save('\1'), Save('\2'), Save('\7'), false},
        {"a first save, and a save came since", "-", Save('\2'), Save('\7'), false},
        {"the same save as at the start", Save('\1'), Save('\1'), Save('\1'), false},
        {"a save that is not whole", Save('\1'), "short", Save('\1'), false},
    };
    Cart("TETRIS.GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        KillMidRun(c.Old, c.Written);
        ASSERT_EQ(WorkingSave(), c.Written);
        fs::remove(Games + "/TETRIS.SAV");
        if (c.Since != "-") Tree.Write('C', "GAMES/TETRIS.SAV", c.Since);
        RunResult r = Sweep();
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(r.Stderr, c.PutBack ? putBack : "");
        EXPECT_EQ(Tree.Exists('C', "GAMES/TETRIS.SAV") ? Tree.Read('C', "GAMES/TETRIS.SAV") : "-",
                  c.PutBack ? c.Written : c.Since);
        EXPECT_TRUE(NoRunsLeft(Runs));
    }
}

TEST_F(KilledRunTest, ASaveThatWentAwayIsWaitedForAndAReadOnlyOrLinkedOneIsLeftAlone) {
    Cart("TETRIS.GB");
    // Gone since (packed into its archive, say): the left save waits.
    KillMidRun(Save('\1'), Save('\2'));
    fs::remove(Games + "/TETRIS.SAV");
    RunResult r = Sweep();
    EXPECT_EQ(r.Stderr, "");
    EXPECT_FALSE(Tree.Exists('C', "GAMES/TETRIS.SAV"));
    EXPECT_EQ(WorkingSave(), Save('\2'));
    // Back as it was: the next run puts the newer save back.
    Tree.Write('C', "GAMES/TETRIS.SAV", Save('\1'));
    r = Sweep();
    EXPECT_NE(r.Stderr.find("its save is put back as C:\\GAMES\\TETRIS.SAV"), std::string::npos) << r.Stderr;
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\2'));
    EXPECT_TRUE(NoRunsLeft(Runs));

    // Made read-only since, or a link since: left alone, the left save removed.
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "a link");
        KillMidRun(Save('\1'), Save('\2'));
        if (readOnly) {
            fs::permissions(Games + "/TETRIS.SAV", fs::perms::owner_read);
        } else {
            fs::rename(Games + "/TETRIS.SAV", Games + "/REAL.SAV");
            fs::create_symlink("REAL.SAV", Games + "/TETRIS.SAV");
        }
        r = Sweep();
        EXPECT_EQ(r.Stderr, "");
        EXPECT_EQ(Tree.Read('C', readOnly ? "GAMES/TETRIS.SAV" : "GAMES/REAL.SAV"), Save('\1'));
        EXPECT_TRUE(NoRunsLeft(Runs));
        fs::permissions(Games + "/TETRIS.SAV", fs::perms::owner_all);
        fs::remove(Games + "/REAL.SAV");
    }
}

TEST_F(KilledRunTest, ARunThatLivesIsNotSwept) {
    Cart("TETRIS.GB");
    Tree.Write('C', "GAMES/TETRIS.SAV", Save('\1'));
    pid_t adapter = StartWaitingRun(Save('\2'));
    ASSERT_GT(adapter, 0);
    ASSERT_TRUE(WaitFor([&] { return WorkingSave() == Save('\2'); }));
    RunResult r = Sweep();
    EXPECT_EQ(r.Stderr, "");
    EXPECT_EQ(WorkingSave(), Save('\2'));
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\1'));
    // Ended the ordinary way, the run keeps its save itself.
    kill(adapter, SIGTERM);
    int status = 0;
    waitpid(adapter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(Tree.Read('C', "GAMES/TETRIS.SAV"), Save('\2'));
    EXPECT_TRUE(NoRunsLeft(Runs));
}

// ---- With the real mGBA, headless ---------------------------------------

struct RealMgbaTest : ::testing::Test {
    DriveTree Tree;
    std::string Games, Runs;
    std::map<std::string, std::string> Env;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        Tree.MakeDir('D', "GAMEBOY/GAMES");
        Games = Tree.Host('D', "GAMEBOY/GAMES");
        fs::create_directories(Tree.Root + "/home");
        // The runs' folders where a user's would be: in the home's state folder.
        Runs = RunsUnder(Tree.Root + "/home/.local/state");
        // mGBA found as a user's would be, with its own settings kept apart.
        Env = {{"CARTIX_MGBA", ""},          {"SDL_VIDEODRIVER", "dummy"},  {"SDL_AUDIODRIVER", "dummy"},
               {"XDG_STATE_HOME", ""},       {"HOME", Tree.Root + "/home"}, {"XDG_CONFIG_HOME", Tree.Root + "/home"},
               {"CARTIX_MGBA_SECONDS", "1"}, {"CARTIX_MGBA_UI", "window"}};
    }
    void BootCart(const std::string& name, std::uint8_t type = 0x03) {
        WriteHostFile(Games + "/" + name, MakeCartImage("BOOT", type, 32768, BootCounterProgram()));
    }
    RunResult Adapter(const std::vector<std::string>& args) {
        RunOptions o;
        o.Args = args;
        o.HostCwd = Games;
        o.Env = Env;
        o.TimeoutSeconds = 60;
        return RunHeadless(Tree, BuiltProgram("emulator-mgba"), o);
    }
    // The adapter in the background, its output in the tree.
    pid_t StartAdapter(const std::vector<std::string>& args) {
        std::map<std::string, std::string> set = Env;
        set.erase("CARTIX_MGBA_SECONDS");
        set["CARTIX_DRIVES"] = Tree.Mapping();
        std::vector<std::string> envLines = ChildEnvironmentLines({"CARTIX_MGBA_SECONDS"}, set);
        std::vector<char*> envp = ExecPointers(envLines);
        std::string program = BuiltProgram("emulator-mgba");
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv = ExecPointers(all);
        std::string err = Tree.Root + "/adapter.err";
        pid_t pid = fork();
        if (pid == 0) {
            FILE* e = std::freopen(err.c_str(), "w", stderr);
            if (!e || chdir(Games.c_str()) != 0) _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }
    // Byte 0 of the save mGBA works on in its private folder.
    int WorkingBootCount() {
        if (!fs::exists(Runs)) return -1;
        for (auto& e : fs::directory_iterator(Runs)) {
            std::string save = ReadHostFile(e.path().string() + "/cart.sav");
            if (save.size() == 0x2000) return static_cast<unsigned char>(save[0]);
        }
        return -1;
    }
    // Starts the adapter on BOOT.GB, whose save counts `boots`, and waits
    // until mGBA has booted it once more.
    // An adapter a failed test left running goes with it, and mGBA with it.
    pid_t Started = 0;
    void TearDown() override {
        // Only a child not yet waited for: its pid cannot be someone else's.
        if (Started > 0 && waitpid(Started, nullptr, WNOHANG) == 0) {
            kill(Started, SIGKILL);
            waitpid(Started, nullptr, 0);
        }
    }
    pid_t StartBooted(int boots, pid_t& mgba) {
        BootCart("BOOT.GB");
        WriteHostFile(Games + "/BOOT.SAV", Save(static_cast<char>(boots), '\xFF'));
        pid_t adapter = StartAdapter({"BOOT.GB"});
        Started = adapter;
        EXPECT_TRUE(WaitFor([&] { return WorkingBootCount() == boots + 1; }));
        std::vector<pid_t> children = ChildrenOf(adapter);
        EXPECT_EQ(children.size(), 1u);
        mgba = children.empty() ? 0 : children[0];
        return adapter;
    }
};

// Cartix with the shipped tools and the adapter as its emulator, browsing
// D:\GAMEBOY\GAMES: "..", then BOOT.ZIP. Past the start-up listings it
// types `keys` (each cart run followed by the catalogue build's listings)
// and quits.
struct RealMgbaCartixTest : RealMgbaTest {
    const std::string Build = "<Enter><Enter><Enter><Enter>";

    RunResult Cartix(const std::string& keys) {
        Tree.Write('C', "cartix.cfg", ConfigFileBytes());
        Tree.InstallStandardTools();
        Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-mgba");
        BootCart("BOOT.GB");
        ZipFilesIn(Games, "BOOT.ZIP", {"BOOT.GB"}, "-m");
        RunOptions o;
        o.Keys = "<Enter>" + Build + keys + "<Esc>";
        o.Env = Env;
        o.TimeoutSeconds = 60;
        return RunCartix(Tree, o);
    }
    std::string ArchivedSave() { return ZipMember(Games + "/BOOT.ZIP", "BOOT.SAV"); }
};

TEST_F(RealMgbaCartixTest, TwoRunsCountTwoBootsInTheArchivedSave) {
    // The second Down finds the cart selected already and keeps it so.
    RunResult r = Cartix("<Down><Enter>" + Build + "<Down><Enter>" + Build);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::string save = ArchivedSave();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 2);
    EXPECT_EQ(static_cast<unsigned char>(save[1]), CopiedRomValue);
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.ZIP", "cartix.dsc"}));
    EXPECT_TRUE(NoRunsLeft(Runs));
}

TEST_F(RealMgbaCartixTest, ACodeChosenWithGReachesTheGame) {
    WriteHostFile(Tree.Host('C', "plain.txt"),
                  ">< BOOT\nThe copied byte\n" + GameGenieCode(CopiedRomAddress, 0x99) + " Copy 99\n");
    ASSERT_EQ(std::system(("cd " + Quoted(Tree.Host('C')) + " && " + Quoted(BuiltProgram("cartix-codes")) +
                           " encode plain.txt gamegeni.dat >/dev/null")
                              .c_str()),
              0);
    // G on the cart, Space picks the code, Enter runs it.
    RunResult r = Cartix("<Down>G <Enter>" + Build);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::string save = ArchivedSave();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(static_cast<unsigned char>(save[1]), 0x99);
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.ZIP", "cartix.dsc"}));
}

TEST_F(RealMgbaTest, ADirectRunOfAnArchivePlaysTheUnpackedImage) {
    Tree.Write('D', "GAMEBOY/GAMES/cartix.cfg", ConfigFileBytes());
    Tree.InstallStandardTools();
    Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-mgba");
    BootCart("BOOT.GB");
    ASSERT_NO_FATAL_FAILURE(ZipFilesIn(Games, "BOOT.ZIP", {"BOOT.GB"}, "-m"));
    RunOptions o;
    o.Args = {"BOOT.ZIP"};
    o.Keys = "<Enter>";
    o.HostCwd = Games;
    o.Env = Env;
    o.TimeoutSeconds = 60;
    RunResult r = RunCartix(Tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::string save = Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_TRUE(NoRunsLeft(Runs));
}

TEST_F(RealMgbaTest, AGenieCodeInTheSettingsFileReachesTheGame) {
    struct Case {
        std::string Settings;
        std::uint8_t Copied;
    };
    const Case cases[] = {
        {"-sound 0\r\n-cheat " + GameGenieCode(CopiedRomAddress, 0x99) + "\r\n", 0x99},
        {"-sound 0\r\n", CopiedRomValue},
    };
    BootCart("BOOT.GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Settings);
        Tree.Write('D', "GAMEBOY/GAMES/BOOT.CFG", c.Settings);
        RunResult r = Adapter({"BOOT.GB"});
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        // mGBA ends as it should with codes too: no abort, nothing on the terminal.
        EXPECT_EQ(r.Stderr, "");
        std::string save = Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV");
        ASSERT_EQ(save.size(), 0x2000u);
        EXPECT_EQ(static_cast<unsigned char>(save[1]), c.Copied);
    }
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.CFG", "BOOT.GB", "BOOT.SAV"}));
    EXPECT_TRUE(NoRunsLeft(Runs));
}

TEST_F(RealMgbaTest, MgbaKilledMidRunLeavesTheSaveItHadWritten) {
    pid_t mgba = 0;
    pid_t adapter = StartBooted(5, mgba);
    ASSERT_GT(mgba, 0);
    kill(mgba, SIGKILL);
    int status = 0;
    waitpid(adapter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(ReadHostFile(Tree.Root + "/adapter.err"),
              "emulator-mgba: mgba was ended by signal 9 (Killed); the save it wrote is kept\n");
    std::string save = Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 6);
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.GB", "BOOT.SAV"}));
}

TEST_F(RealMgbaTest, TheAdapterEndedBySignalEndsMgbaFirstAndKeepsTheSave) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        pid_t mgba = 0;
        pid_t adapter = StartBooted(5, mgba);
        ASSERT_GT(mgba, 0);
        kill(adapter, signal);
        int status = 0;
        waitpid(adapter, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal);
        EXPECT_FALSE(ProcessAlive(mgba));
        EXPECT_EQ(Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV")[0], 6);
        EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.GB", "BOOT.SAV"}));
        EXPECT_TRUE(NoRunsLeft(Runs));
    }
}

TEST_F(RealMgbaTest, TheAdapterKilledTakesMgbaWithItAndTheNextRunStartsFromItsSave) {
    pid_t mgba = 0;
    pid_t adapter = StartBooted(5, mgba);
    ASSERT_GT(mgba, 0);
    kill(adapter, SIGKILL);
    waitpid(adapter, nullptr, 0);
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(mgba); }, 10));
    if (ProcessAlive(mgba)) kill(mgba, SIGKILL);  // so a failure cannot hang the run
    // The old save stays, never a broken one; the run's save waits in its folder.
    EXPECT_EQ(Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV"), Save(5, '\xFF'));
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.GB", "BOOT.SAV"}));
    EXPECT_EQ(WorkingBootCount(), 6);

    RunResult r = Adapter({"BOOT.GB"});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stderr,
              "emulator-mgba: an earlier run of D:\\GAMEBOY\\GAMES\\BOOT.GB was cut off; its save is put back as "
              "D:\\GAMEBOY\\GAMES\\BOOT.SAV\n");
    std::string save = Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 7);
    EXPECT_TRUE(NoRunsLeft(Runs));
}

TEST_F(RealMgbaTest, AReadOnlySaveAndACdromStayAsTheyWere) {
    BootCart("BOOT.GB");
    Tree.Write('D', "GAMEBOY/GAMES/BOOT.SAV", Save(5, '\xFF'));
    fs::permissions(Games + "/BOOT.SAV", fs::perms::owner_read);
    RunResult r = Adapter({"BOOT.GB"});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Tree.Read('D', "GAMEBOY/GAMES/BOOT.SAV"), Save(5, '\xFF'));
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.GB", "BOOT.SAV"}));

    Tree.AddDrive('E', true);
    WriteHostFile(Tree.Host('E', "BOOT.GB"), MakeCartImage("BOOT", 0x03, 32768, BootCounterProgram()));
    RunOptions o;
    o.Args = {"BOOT.GB"};
    o.HostCwd = Tree.Host('E');
    o.Env = Env;
    r = RunHeadless(Tree, BuiltProgram("emulator-mgba"), o);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Tree.List('E'), (std::vector<std::string>{"BOOT.GB"}));
    EXPECT_TRUE(NoRunsLeft(Runs));
}

}  // namespace
