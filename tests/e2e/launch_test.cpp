// Cart runs from the browser with the shipped archivers and the emulator
// test double, and the double itself run as a program: what it records, and
// the save it writes through the DOS view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

// C: with the tools and cartix.cfg; D:\GAMEBOY\GAMES, where Cartix starts
// browsing, on a hard disk or a CD-ROM.
struct CartRunTest : ::testing::Test {
    DriveTree Tree;
    std::string Games, EmulatorLog;

    // Tests call this before anything else, because Games and EmulatorLog stay empty until it has
    // run. The log lies beside the drive folders, not in them, so it does not appear in the
    // listings the tests compare.
    void Prepare(bool cdrom) {
        Tree.AddDrive('C');
        Tree.AddDrive('D', cdrom);
        Tree.InstallStandardTools();
        Tree.Write('C', "cartix.cfg", ConfigFileBytes());
        Tree.MakeDir('D', "GAMEBOY/GAMES");
        Games = Tree.Host('D', "GAMEBOY/GAMES");
        EmulatorLog = Tree.Root + "/emulator.log";
    }
    // An archive made by Info-ZIP zip.
    void Archive(const std::string& stem, const std::string& save) {
        ArchiveMembers members = {{stem + ".GB", MakeCartImage(stem, 0x03)}};
        // An empty `save` means no .SAV member at all, so a zero-length save cannot be made this
        // way.
        if (!save.empty()) members.push_back({stem + ".SAV", save});
        MakeZip(Games + "/" + stem + ".ZIP", members);
    }
    RunResult Cartix(const std::string& keys) {
        RunOptions o;
        o.Keys = keys;
        // "new save" and the "old save" used below are both 8 bytes long, so only the content
        // tells which one an archive holds.
        o.Env = {{"CARTIX_EMULATOR_LOG", EmulatorLog}, {"CARTIX_EMULATOR_SAVE", "new save"}};
        o.TimeoutSeconds = 30;
        return RunCartix(Tree, o);
    }
};

TEST_F(CartRunTest, RunsFromTheBrowserPackTheSaveTheEmulatorWrote) {
    Prepare(false);
    Archive("TETRIS", "old save");
    Archive("ZELDA", "");
    // Past the start-up listings, run the two carts (rows 2 and 3 below
    // ".."), each followed by the listings of the catalogue build, and quit.
    const std::string build = "<Enter><Enter><Enter><Enter>";
    // The first Down goes from ".." to TETRIS and the second from TETRIS to ZELDA, which relies on
    // the browser keeping the cart it has just run selected.
    RunResult r = Cartix("<Enter>" + build + "<Down><Enter>" + build + "<Down><Enter>" + build + "<Esc>");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;

    const std::string record = ReadHostFile(EmulatorLog);
    // The 32 counts the bytes of the settings file with its CR LF ends: 10 for -sound, 12 for
    // -verbose and 10 for -video. The last \n is added by the double after the content.
    const std::string settings = "settings TETRIS.CFG 32\n-sound 0\r\n-verbose 0\r\n-video 1\r\n\n";
    // Both runs append to the same log, so their order is checked too. "old save" in the first
    // record shows that the archived save was unpacked before the emulator started.
    EXPECT_EQ(record,
              "emulator-double\nargv: TETRIS.GB\ncwd: " + Games + "\n" + settings +
                  "save TETRIS.SAV 8\nold save\nend\n"
                  "emulator-double\nargv: ZELDA.GB\ncwd: " +
                  Games + "\nsettings ZELDA.CFG 32\n-sound 0\r\n-verbose 0\r\n-video 1\r\n\nsave none\nend\n");
    // Images, saves and settings files must all be gone after the runs. The expected names are in
    // byte order, capitals before small letters.
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"TETRIS.ZIP", "ZELDA.ZIP", "cartix.dsc"}));
    EXPECT_EQ(ZipMember(Games + "/TETRIS.ZIP", "TETRIS.SAV"), "new save");
    // ZELDA.ZIP started without a save, so here the member is added, not replaced.
    EXPECT_EQ(ZipMember(Games + "/ZELDA.ZIP", "ZELDA.SAV"), "new save");
    EXPECT_EQ(ZipMember(Games + "/ZELDA.ZIP", "ZELDA.GB"), MakeCartImage("ZELDA", 0x03));
}

TEST_F(CartRunTest, ACdromRunStartsTheDiscsImageAndWritesNothingThere) {
    Prepare(true);
    WriteHostFile(Games + "/TETRIS.GB", MakeCartImage("TETRIS", 0x03));
    const std::string build = "<Enter><Enter><Enter>";
    RunResult r = Cartix("<Enter>" + build + "<Down><Enter>" + build + "<Esc>");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;

    // The double is asked for a save in this run as well, so the listing below also shows that
    // neither it nor Cartix left a file on the disc.
    EXPECT_EQ(ReadHostFile(EmulatorLog),
              "emulator-double\nargv: TETRIS.GB\ncwd: " + Games + "\nsettings none\nsave none\nend\n");
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), std::vector<std::string>{"TETRIS.GB"});
    EXPECT_EQ(Tree.Read('D', "GAMEBOY/GAMES/TETRIS.GB"), MakeCartImage("TETRIS", 0x03));
}

// A save that does not come out of its archive whole: the emulator must not
// start (it would begin afresh, and the packing would replace the player's
// save with the new one). The archive stays as it was, byte for byte.
enum class UnpackFault { DiskFull, CrashAfterImage, FlippedBit };

struct SaveUnpackFault : CartRunTest, ::testing::WithParamInterface<UnpackFault> {
    // Set only once the mount has succeeded; while it is empty, TearDown has nothing to undo.
    std::string Mounted;
    void TearDown() override {
        // TearDown also runs after a failed ASSERT, and before the fixture's members are
        // destroyed, so the mount is gone by the time Tree is. With -l the folder is detached even
        // if something still uses it.
        if (!Mounted.empty()) ShellOutput("umount -l " + Quoted(Mounted) + " 2>/dev/null");
    }
};

TEST_P(SaveUnpackFault, TheCartIsNotRunAndTheArchiveKeepsItsSave) {
    Prepare(false);
    // The fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    std::string image = MakeCartImage("SAVED", 0x03);
    // Filling starts after the cartridge header, which ends at 0x14F, so the title and cart type
    // stay readable.
    for (std::size_t i = 0x150; i < image.size(); ++i) image[i] = static_cast<char>(random());
    std::string save(32768, '\0');
    for (char& c : save) c = static_cast<char>(random());
    // Random bytes do not deflate, so sizes on disk are known.
    std::string source = Tree.Root + "/source";
    // Stored with -0, the save's bytes stand unchanged in the archive, which the search in
    // FlippedBit needs. The archive is built outside Games because a file system mounted there
    // later would hide it.
    MakeZip(source + "/archive.zip", {{"SAVED.GB", image}, {"SAVED.SAV", save}}, "-0");
    std::string archive = ReadHostFile(source + "/archive.zip");

    switch (GetParam()) {
        case UnpackFault::DiskFull: {
            // Room for the archive, the description file and the image, not the save.
            std::size_t room = (archive.size() / 4096 + 1) * 4096 + 4096 + image.size() + 16384;
            // "mounted" is printed only if mount succeeds, which usually takes privileges;
            // otherwise the case is skipped, not failed.
            if (ShellOutput("mount -t tmpfs -o size=" + std::to_string(room) + " tmpfs " + Quoted(Games) +
                            " 2>/dev/null && echo mounted") != "mounted\n")
                GTEST_SKIP() << "a small file system cannot be mounted here";
            Mounted = Games;
            break;
        }
        case UnpackFault::CrashAfterImage:
            // Takes the image (its second argument) out, then crashes.
            ShellOutput("rm " + Quoted(Tree.Host('C', "UTIL/PKUNZIP.EXE")));
            // The script kills its own shell, so the tool ends by a signal with the image whole
            // and the save never begun.
            WriteScript(Tree.Host('C', "UTIL/PKUNZIP.EXE"),
                        std::string(HostArchiveArgument) + "unzip -qq -C \"$1\" \"$2\" >/dev/null\nkill -SEGV $$\n");
            break;
        case UnpackFault::FlippedBit: {
            // 64 random bytes from inside the save find its data and not the image's.
            std::size_t at = archive.find(save.substr(1000, 64));
            ASSERT_NE(at, std::string::npos);
            // One bit changes and no size does, so only the content can give the damage away.
            // `archive` itself is altered, which makes the damaged bytes the ones expected at the
            // end.
            archive[at] = static_cast<char>(archive[at] ^ 0x10);
            break;
        }
    }
    // Written only after the switch, so that in the DiskFull case it lands on the small file
    // system.
    WriteHostFile(Games + "/SAVED.ZIP", archive);

    RunOptions o;
    const std::string build = "<Enter><Enter><Enter><Enter>";
    // The x answers the message about the refused run, which waits for a key before the listings
    // follow.
    o.Keys = "<Enter>" + build + "<Down><Enter>x" + build + "<Esc>";
    o.Env = {{"CARTIX_EMULATOR_LOG", EmulatorLog}, {"CARTIX_EMULATOR_SAVE", "new save"}};
    o.ScreenLog = true;
    RunResult r = RunCartix(Tree, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_TRUE(ShownAnywhere(r, "The save in SAVED.ZIP could not be unpacked; the cart was not run."));
    // The double creates its log when it runs, so a log that does not exist means it never
    // started.
    EXPECT_NE(access(EmulatorLog.c_str(), F_OK), 0) << "the emulator was started";
    EXPECT_EQ(ReadHostFile(Games + "/SAVED.ZIP"), archive);
    // The image may have been unpacked before the fault, and it must not be left behind.
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"SAVED.ZIP", "cartix.dsc"}));
}

// GoogleTest puts these names into the test names, so they must be unique and hold only letters,
// digits or underscores.
std::string FaultName(const ::testing::TestParamInfo<UnpackFault>& info) {
    switch (info.param) {
        case UnpackFault::DiskFull: return "DiskFull";
        case UnpackFault::CrashAfterImage: return "CrashAfterImage";
        case UnpackFault::FlippedBit: return "FlippedBit";
    }
    return "";
}
INSTANTIATE_TEST_SUITE_P(Faults, SaveUnpackFault,
                         ::testing::Values(UnpackFault::DiskFull, UnpackFault::CrashAfterImage,
                                           UnpackFault::FlippedBit),
                         FaultName);

struct EmulatorDoubleTest : ::testing::Test {
    DriveTree Tree;
    std::string Games;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('E', true);
        Tree.MakeDir('C', "GAMES");
        Games = Tree.Host('C', "GAMES");
    }
    RunResult Emulate(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                      const std::string& cwd = "") const {
        RunOptions o;
        o.Args = std::move(args);
        o.Env = std::move(env);
        // An empty `cwd` stands for the games folder; any other value is a host path, not a DOS
        // one.
        o.HostCwd = cwd.empty() ? Games : cwd;
        o.TimeoutSeconds = 20;
        return RunHeadless(Tree, BuiltProgram("emulator-double"), o);
    }
};

TEST_F(EmulatorDoubleTest, RecordsArgumentsFolderSettingsAndSaveFoundInAnyCase) {
    Tree.Write('C', "GAMES/tetris.gb", "image");
    Tree.Write('C', "GAMES/Tetris.Cfg", "-sound 0\r\n-video 1\r\n");
    Tree.Write('C', "GAMES/TETRIS.SAV", "old");
    RunResult r = Emulate({"TETRIS.GB"});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    // The argv line repeats the name as typed, while the settings and save lines give the names as
    // they are on disk.
    EXPECT_EQ(r.Stdout,
              "emulator-double\nargv: TETRIS.GB\ncwd: " + Games +
                  "\nsettings Tetris.Cfg 20\n-sound 0\r\n-video 1\r\n\nsave TETRIS.SAV 3\nold\nend\n");

    // With a log file named, the record is appended there instead.
    std::string log = Tree.Root + "/emulator.log";
    WriteHostFile(log, "before\n");
    RunResult logged = Emulate({"-sound", "1", "tetris.gb"}, {{"CARTIX_EMULATOR_LOG", log}});
    EXPECT_EQ(logged.Stdout, "");
    // rfind with position 0 matches only at the start, so this checks a prefix; "before" surviving
    // shows that the log is appended to.
    EXPECT_EQ(ReadHostFile(log).rfind("before\nemulator-double\nargv: -sound\nargv: 1\nargv: tetris.gb\ncwd: ", 0), 0u);
}

TEST_F(EmulatorDoubleTest, WritesTheSaveInTheCaseOfAnOldOne) {
    Tree.Write('C', "GAMES/ZELDA.GB", "image");
    Tree.Write('C', "GAMES/zelda.sav", "old save that is longer");
    EXPECT_EQ(Emulate({"ZELDA.GB"}, {{"CARTIX_EMULATOR_SAVE", "new"}}).ExitCode, 0);
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"ZELDA.GB", "zelda.sav"}));
    // The new save is 3 bytes and the old one 23, so equality also shows that nothing of the old
    // one remains after it.
    EXPECT_EQ(Tree.Read('C', "GAMES/zelda.sav"), "new");

    Tree.Write('C', "GAMES/Kirby.gb", "image");
    EXPECT_EQ(Emulate({"Kirby.gb"}, {{"CARTIX_EMULATOR_SAVE", "k"}}).ExitCode, 0);
    // With no old save to follow, the name is the image's stem in its own case with .SAV in
    // capitals.
    EXPECT_EQ(Tree.Read('C', "GAMES/Kirby.SAV"), "k");
}

TEST_F(EmulatorDoubleTest, AMissingImageOrADiscThatCannotBeWrittenFails) {
    RunResult missing = Emulate({"NONE.GB"}, {{"CARTIX_EMULATOR_SAVE", "x"}});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Stderr.find("NONE.GB not found"), std::string::npos);
    // A failed run must not create the save it was asked for.
    EXPECT_EQ(Tree.List('C', "GAMES"), std::vector<std::string>{});

    Tree.Write('E', "TETRIS.GB", "disc");
    RunResult disc = Emulate({"TETRIS.GB"}, {{"CARTIX_EMULATOR_SAVE", "x"}}, Tree.Host('E'));
    EXPECT_EQ(disc.ExitCode, 1);
    EXPECT_NE(disc.Stderr.find("cannot write TETRIS.SAV"), std::string::npos);
    EXPECT_EQ(Tree.List('E'), std::vector<std::string>{"TETRIS.GB"});
}

TEST_F(EmulatorDoubleTest, UsageForHelpAndForNoImage) {
    RunResult help = Emulate({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Stdout.find("Usage: emulator-double"), std::string::npos);
    RunResult none = Emulate({});
    // Help that was asked for goes to standard output with status 0; a missing image gives the
    // usage on standard error with status 2, distinct from the 1 of a failed run.
    EXPECT_EQ(none.ExitCode, 2);
    EXPECT_NE(none.Stderr.find("Usage:"), std::string::npos);
}

}  // namespace
