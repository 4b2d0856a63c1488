// The fault matrix: a cart run and a catalogue build, each with one thing
// going wrong (an archiver missing, failing or killed while writing, the
// archive or the folder read-only, the disk full, a damaged archive, the
// emulator killed). Whatever goes wrong, every image and save that was there
// before is still there, byte for byte or newer; the table says what the
// user is shown and how the program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

enum class Flow { Run, Build };

enum class Fault {
    PkzipMissing,
    PkzipFails,
    PkzipKilledMidWrite,
    PkunzipMissing,
    PkunzipFails,
    PkunzipDamagesSave,
    ArchiveReadOnly,
    FolderReadOnly,
    DiskFull,
    CorruptArchive,
    TruncatedArchive,
    EmulatorKilled,
};

// What holds the player's game after a run: the emulator's new save (in the
// archive or left beside it), the old save in the archive, or the archive
// as it was (its save damaged before the run began).
enum class Save { New, Old, AsArchived };

struct FaultCase {
    const char* Name;
    Flow Where;
    Fault What;
    int Exit;
    const char* Shown;  // a text on some screen or on standard error
    Save SaveAfter;  // run
    bool ArchiveKept;  // run: GAME.ZIP byte for byte as before
    bool Listed;  // build: GAME.ZIP is in the catalogue
    bool Packed;  // build: the loose NEW.GB and NEW.SAV went into NEW.zip
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }

// Files compared without printing their bytes.
::testing::AssertionResult Same(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " differs: " << actual.size() << " bytes, expected "
                                         << expected.size();
}

const char* const LeftSave = "GAME.SAV for some reason, exists.";
const char* const NotRun = "The save in GAME.ZIP could not be unpacked; the cart was not run.";
const char* const Packing = "Gameboy carts have been found, please wait ...";
// The weeding drops an archive it cannot open for writing, as FileExists
// tests for a file.
const char* const Dropped = "GAME.ZIP    |FALSE";

const FaultCase Cases[] = {
    // The run: PKUNZIP takes GAME.GB and GAME.SAV out, the emulator writes a
    // new save, PKZIP moves it back in. A fault that strikes the run alone
    // is set off by PKUNZIP's run call (three names).
    {"RunPkzipMissing", Flow::Run, Fault::PkzipMissing, 0, LeftSave, Save::New, true, true, false},
    {"RunPkzipFails", Flow::Run, Fault::PkzipFails, 0, LeftSave, Save::New, true, true, false},
    {"RunPkzipKilledMidWrite", Flow::Run, Fault::PkzipKilledMidWrite, 0, LeftSave, Save::New, true, true, false},
    {"RunPkunzipMissing", Flow::Run, Fault::PkunzipMissing, 0, NotRun, Save::Old, true, true, false},
    {"RunPkunzipFails", Flow::Run, Fault::PkunzipFails, 0, NotRun, Save::Old, true, true, false},
    {"RunPkunzipDamagesSave", Flow::Run, Fault::PkunzipDamagesSave, 0, NotRun, Save::Old, true, true, false},
    {"RunArchiveReadOnly", Flow::Run, Fault::ArchiveReadOnly, 0, "PKZIP: GAME.ZIP is read-only", Save::New, true, true,
     false},
    {"RunFolderReadOnly", Flow::Run, Fault::FolderReadOnly, 0, NotRun, Save::Old, true, true, false},
    {"RunDiskFull", Flow::Run, Fault::DiskFull, 0, LeftSave, Save::New, true, true, false},
    {"RunCorruptSave", Flow::Run, Fault::CorruptArchive, 0, NotRun, Save::AsArchived, true, true, false},
    {"RunEmulatorKilled", Flow::Run, Fault::EmulatorKilled, 0, "", Save::Old, false, true, false},
    // The build: the loose NEW.GB and NEW.SAV are packed into NEW.ZIP, and
    // each archive's image is taken out for its header.
    {"BuildPkzipMissing", Flow::Build, Fault::PkzipMissing, 0, Packing, Save::Old, true, true, false},
    {"BuildPkzipFails", Flow::Build, Fault::PkzipFails, 0, Packing, Save::Old, true, true, false},
    {"BuildPkzipKilledMidWrite", Flow::Build, Fault::PkzipKilledMidWrite, 0, Packing, Save::Old, true, true, false},
    {"BuildPkunzipMissing", Flow::Build, Fault::PkunzipMissing, 0, "numfiles-0", Save::Old, true, false, true},
    {"BuildPkunzipFails", Flow::Build, Fault::PkunzipFails, 0, "numfiles-0", Save::Old, true, false, true},
    {"BuildArchiveReadOnly", Flow::Build, Fault::ArchiveReadOnly, 0, Dropped, Save::Old, true, false, true},
    // A description file that cannot be made stops the program (error 5).
    {"BuildFolderReadOnly", Flow::Build, Fault::FolderReadOnly, 5, "I/O error 5", Save::Old, true, false, false},
    {"BuildDiskFull", Flow::Build, Fault::DiskFull, 0, "PKZIP: cannot write", Save::Old, true, true, false},
    {"BuildCorruptArchive", Flow::Build, Fault::CorruptArchive, 0, "GAME.GB is damaged", Save::Old, true, false, true},
    {"BuildTruncatedArchive", Flow::Build, Fault::TruncatedArchive, 0, "not a usable ZIP archive", Save::Old, true,
     false, true},
};

struct FaultMatrix : ::testing::TestWithParam<FaultCase> {
    DriveTree Tree;
    std::string Games, Mounted;
    std::string Image, OldSave, NewImage, NewImageSave, Archive;
    std::string NewSave;

    void TearDown() override {
        if (!Games.empty()) chmod(Games.c_str(), 0755);
        if (!Mounted.empty()) ShellOutput("umount -l " + Quoted(Mounted) + " 2>/dev/null");
    }

    // Random bytes do not deflate, so what the files take on disk is known.
    static std::string Random(std::mt19937& random, std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    }
    static std::string CartWithBody(const std::string& title, std::mt19937& random) {
        std::string image = MakeCartImage(title, 0x03);
        std::string body = Random(random, image.size() - 0x150);
        image.replace(0x150, body.size(), body);
        return image;
    }
    void Script(const std::string& relative, const std::string& body) {
        ShellOutput("rm -f " + Quoted(Tree.Host('C', relative)));
        WriteScript(Tree.Host('C', relative), body);
    }
    std::string Member(const std::string& archive, const std::string& member) {
        return ZipMember(Games + "/" + archive, member);
    }
    bool Loose(const std::string& name) { return access((Games + "/" + name).c_str(), F_OK) == 0; }
};

TEST_P(FaultMatrix, NothingIsLost) {
    const FaultCase& c = GetParam();
    Games = LayOutGamesTree(Tree);

    std::mt19937 random(15);
    Image = CartWithBody("GAME", random);
    OldSave = Random(random, 8192);
    NewImage = CartWithBody("NEW", random);
    NewImageSave = Random(random, 8192);
    // The emulator's save: printable (it travels in the environment), and
    // large enough that a new archive needs more room than the old save took.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 16384; ++i) NewSave += letters[random() % letters.size()];
    MakeZip(Tree.Root + "/archive.zip", {{"GAME.GB", Image}, {"GAME.SAV", OldSave}}, "-0");
    Archive = ReadHostFile(Tree.Root + "/archive.zip");

    const std::string pkunzip = BuiltProgram("pkunzip");
    // The run's PKUNZIP is the one given three names; the build's, two. A
    // PKUNZIP missing at the run removes itself after the start-up build.
    switch (c.What) {
        case Fault::PkzipMissing: ShellOutput("rm " + Quoted(Tree.Host('C', "UTIL/PKZIP.EXE"))); break;
        case Fault::PkzipFails: Script("UTIL/PKZIP.EXE", "echo 'PKZIP: cannot write' >&2\nexit 14\n"); break;
        case Fault::PkzipKilledMidWrite:
            // What a PKZIP killed while writing leaves: part of the new archive in
            // its temporary sibling, and nothing else changed.
            Script("UTIL/PKZIP.EXE", "head -c 1000 \"$2\" > .cartix-tmp.0 2>/dev/null\nkill -KILL $$\n");
            break;
        case Fault::PkunzipMissing:
            if (c.Where == Flow::Build) ShellOutput("rm " + Quoted(Tree.Host('C', "UTIL/PKUNZIP.EXE")));
            else Script("UTIL/PKUNZIP.EXE", Quoted(pkunzip) + " \"$@\"\nstatus=$?\nrm -f \"$0\"\nexit $status\n");
            break;
        case Fault::PkunzipFails:
            Script("UTIL/PKUNZIP.EXE",
                   std::string(c.Where == Flow::Run ? "[ $# -eq 3 ] && " : "") +
                       "{ echo 'PKUNZIP: damaged' >&2; exit 3; }\nexec " + Quoted(pkunzip) + " \"$@\"\n");
            break;
        case Fault::PkunzipDamagesSave:
            // A save of the right size holding the wrong bytes: only its CRC tells.
            Script("UTIL/PKUNZIP.EXE",
                   Quoted(pkunzip) +
                       " \"$@\"\nstatus=$?\n"
                       "[ $# -eq 3 ] && head -c " +
                       std::to_string(OldSave.size()) +
                       " /dev/zero > GAME.SAV\n"
                       "exit $status\n");
            break;
        case Fault::DiskFull: {
            // Run: room for the image, the emulator's save and the settings file
            // beside the archive, so the new archive does not fit once the image
            // is gone. Build: room for one image taken out and the description
            // file, not for NEW.ZIP.
            auto pages = [](std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; };
            std::size_t room = pages(Archive.size()) + 4096 + pages(Image.size());
            room += c.Where == Flow::Run ? pages(NewSave.size()) + 8192
                                         : pages(NewImage.size()) + pages(NewImageSave.size());
            if (ShellOutput("mount -t tmpfs -o size=" + std::to_string(room) + " tmpfs " + Quoted(Games) +
                            " 2>/dev/null && echo mounted") != "mounted\n")
                GTEST_SKIP() << "a small file system cannot be mounted here";
            Mounted = Games;
            break;
        }
        case Fault::CorruptArchive: {
            // A flipped bit in the save (run) or the image (build): its CRC fails.
            const std::string& victim = c.Where == Flow::Run ? OldSave : Image;
            std::size_t at = Archive.find(victim.substr(4000, 64));
            ASSERT_NE(at, std::string::npos);
            Archive[at] = static_cast<char>(Archive[at] ^ 0x10);
            break;
        }
        case Fault::TruncatedArchive: Archive.resize(Archive.size() / 2); break;
        case Fault::EmulatorKilled: Script("UTIL/VGB-DOS.EXE", "kill -KILL $$\n"); break;
        case Fault::ArchiveReadOnly:
        case Fault::FolderReadOnly: {
            if (c.Where == Flow::Build) break;
            std::string make = c.What == Fault::ArchiveReadOnly ? "chmod 444 \"$1\"" : "chmod 555 .";
            Script("UTIL/PKUNZIP.EXE", "[ $# -eq 3 ] && " + make + "\nexec " + Quoted(pkunzip) + " \"$@\"\n");
            break;
        }
    }
    WriteHostFile(Games + "/GAME.ZIP", Archive);
    if (c.Where == Flow::Build) {
        WriteHostFile(Games + "/NEW.GB", NewImage);
        WriteHostFile(Games + "/NEW.SAV", NewImageSave);
    }
    if (c.Where == Flow::Build && c.What == Fault::ArchiveReadOnly) chmod((Games + "/GAME.ZIP").c_str(), 0444);
    if (c.Where == Flow::Build && c.What == Fault::FolderReadOnly) chmod(Games.c_str(), 0555);

    RunOptions o;
    // Past the start-up listings; then, for a run, the cart below "..", the
    // answer N should the save be left beside the archive, and the build
    // after the run; then quit.
    const std::string build = "<Enter><Enter><Enter><Enter>";
    o.Keys = "<Enter>" + build +
        (c.Where == Flow::Run ? "<Down><Enter>"
                                "xN" +
                 build
                              : "") +
        "<Esc>";
    o.Env = {{"CARTIX_EMULATOR_SAVE", NewSave}};
    o.ScreenLog = true;
    o.TimeoutSeconds = 60;
    RunResult r = RunCartix(Tree, o);
    chmod(Games.c_str(), 0755);

    EXPECT_EQ(r.ExitCode, c.Exit) << r.Stderr;
    bool shown = r.Stderr.find(c.Shown) != std::string::npos;
    for (const ScreenDump& d : r.Log) shown = shown || d.Text().find(c.Shown) != std::string::npos;
    EXPECT_TRUE(shown) << "never shown: " << c.Shown << "\n" << r.Screen.Text();

    if (c.Where == Flow::Run) {
        // The image is in the archive; the save that holds the game is the
        // loose one when a packing left it, else the archive's.
        EXPECT_TRUE(Same("the image", Member("GAME.ZIP", "GAME.GB"), Image));
        std::string save = Loose("GAME.SAV") ? ReadHostFile(Games + "/GAME.SAV") : Member("GAME.ZIP", "GAME.SAV");
        if (c.SaveAfter == Save::New) {
            EXPECT_TRUE(Same("the new save", save, NewSave));
        } else if (c.SaveAfter == Save::Old) {
            EXPECT_TRUE(Same("the old save", save, OldSave));
        }
        if (c.ArchiveKept) {
            EXPECT_TRUE(Same("the archive", ReadHostFile(Games + "/GAME.ZIP"), Archive));
        }
        EXPECT_FALSE(Loose("GAME.GB")) << "the unpacked image was left";
    } else {
        EXPECT_TRUE(Same("the archive", ReadHostFile(Games + "/GAME.ZIP"), Archive));
        EXPECT_EQ(r.Screen.Text().find("\u2551 GAME.ZIP") != std::string::npos, c.Listed) << r.Screen.Text();
        EXPECT_EQ(Loose("GAME.GB"), false) << "the unpacked image was left";
        if (c.Packed) {
            EXPECT_FALSE(Loose("NEW.GB"));
            // The packing names the archive with the extension in lower case.
            EXPECT_TRUE(Same("the packed image", Member("NEW.zip", "NEW.GB"), NewImage));
            EXPECT_TRUE(Same("the packed save", Member("NEW.zip", "NEW.SAV"), NewImageSave));
        } else {
            EXPECT_TRUE(Same("the loose image", ReadHostFile(Games + "/NEW.GB"), NewImage));
            EXPECT_TRUE(Same("the loose save", ReadHostFile(Games + "/NEW.SAV"), NewImageSave));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

}  // namespace
