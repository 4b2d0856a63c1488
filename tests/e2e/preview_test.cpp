// cartix-preview run on cart archives: the picture it stores is the cart's
// own screen, read back through the cache; nothing is written beside the
// archive and no save is touched; an image it cannot take, a core run that
// goes on too long and a cache it cannot write each end with their status
// and leave no picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cartheader.h"
#include "platform/previewcache.h"
#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"
#include "support/picturecart.h"

namespace {

std::uint32_t Crc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Hex(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

struct PreviewMaker : ::testing::Test {
    DriveTree Tree;
    std::string Games, Cache;
    std::string Picture = MakePictureCart("PICTURE", PictureMotion::Still);

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        Tree.MakeDir('D', "GAMES");
        Games = Tree.Host('D', "GAMES");
        Cache = Tree.Root + "/cache/cartix/preview";
        MakeZip(Games + "/PICTURE.ZIP", {{"PICTURE.GB", Picture}});
    }
    RunResult Make(std::vector<std::string> args) {
        RunOptions o;
        o.Args = std::move(args);
        return RunHeadless(Tree, BuiltProgram("cartix-preview"), o);
    }
    std::string CacheListing() const { return ShellOutput("ls -A " + Quoted(Cache) + " 2>/dev/null"); }
};

}  // namespace

TEST_F(PreviewMaker, StoresTheCartsOwnScreenAndWritesNothingBesideIt) {
    const std::vector<std::string> games = Tree.List('D', "GAMES"), start = Tree.List('C');
    const std::string archive = Tree.Read('D', "GAMES/PICTURE.ZIP");
    // The member as DOS compares names: in any case.
    RunResult r = Make({Games + "/PICTURE.ZIP", "picture.gb", Hex(Crc(Picture)), Cache});
    ASSERT_EQ(r.ExitCode, PreviewMade) << r.Stderr;
    EXPECT_EQ(r.Stdout + r.Stderr, "");
    EXPECT_EQ(Tree.List('D', "GAMES"), games);
    EXPECT_EQ(Tree.Read('D', "GAMES/PICTURE.ZIP"), archive);
    EXPECT_EQ(Tree.List('C'), start);  // where it ran: no save, nothing else

    EXPECT_EQ(CacheListing(), PreviewFileName(Crc(Picture)) + "\n");  // no temporary left
    struct stat st {};
    ASSERT_EQ(stat(Cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    PreviewPicture p;
    ASSERT_TRUE(ReadPreview(Cache, Crc(Picture), p));
    EXPECT_EQ(p.ImageSize, Picture.size());
    EXPECT_EQ(p.Frames, 239u);  // 4 seconds at 59.73 frames a second
    EXPECT_EQ(p.Header, Picture.substr(0, 0x150));
    // The cart's picture in mGBA's own shades: the left half shade 3, the
    // right half shade 0.
    int wrong = 0;
    for (int y = 0; y < PreviewHeight; ++y)
        for (int x = 0; x < PreviewWidth; ++x)
            wrong += p.Pixels[y * PreviewWidth + x] != (x < 80 ? 0x000000u : 0xFFFFFFu);
    EXPECT_EQ(wrong, 0);
}

// A Super Game Boy cart runs as one, in its palette and with its border
// around the screen: the picture is the screen alone.
TEST_F(PreviewMaker, ASuperGameBoyCartsPictureIsItsScreenWithoutTheBorder) {
    std::string sgb = Picture;
    sgb[0x146] = 0x03;  // the Super Game Boy's functions, with the licensee byte 0x33 the image has
    std::uint8_t check = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i)
        check = static_cast<std::uint8_t>(check - static_cast<std::uint8_t>(sgb[i]) - 1);
    sgb[0x14D] = static_cast<char>(check);
    MakeZip(Games + "/SGB.ZIP", {{"SGB.GB", sgb}});
    RunResult r = Make({Games + "/SGB.ZIP", "SGB.GB", Hex(Crc(sgb)), Cache});
    ASSERT_EQ(r.ExitCode, PreviewMade) << r.Stderr;
    PreviewPicture p;
    ASSERT_TRUE(ReadPreview(Cache, Crc(sgb), p));
    const std::uint32_t left = p.Pixels[0], right = p.Pixels[PreviewWidth - 1];
    EXPECT_NE(left, right);
    int wrong = 0;
    for (int y = 0; y < PreviewHeight; ++y)
        for (int x = 0; x < PreviewWidth; ++x) wrong += p.Pixels[y * PreviewWidth + x] != (x < 80 ? left : right);
    EXPECT_EQ(wrong, 0);
}

TEST_F(PreviewMaker, TakesALooseImageAndAnyNumberOfSeconds) {
    WriteHostFile(Games + "/PICTURE.GB", Picture);
    RunResult r = Make({"--seconds", "1", Games + "/PICTURE.GB", "", Hex(Crc(Picture)), Cache});
    ASSERT_EQ(r.ExitCode, PreviewMade) << r.Stderr;
    PreviewPicture p;
    ASSERT_TRUE(ReadPreview(Cache, Crc(Picture), p));
    EXPECT_EQ(p.Frames, 60u);
    EXPECT_EQ(p.Pixels[0], 0u);
}

TEST_F(PreviewMaker, ACartThatLoopsForEverStillGetsItsPictureAndALongRunIsCutOff) {
    const std::string loop = MakeCartImage("LOOP", 0x00, 32768, "\x18\xFE");  // JR to itself
    MakeZip(Games + "/LOOP.ZIP", {{"LOOP.GB", loop}});
    RunResult r = Make({Games + "/LOOP.ZIP", "LOOP.GB", Hex(Crc(loop)), Cache});
    EXPECT_EQ(r.ExitCode, PreviewMade) << r.Stderr;
    EXPECT_TRUE(PreviewInCache(Cache, Crc(loop)));

    // An hour of emulated time within half a second of processor time.
    r = Make({"--seconds", "3600", "--limit", "0.5", Games + "/PICTURE.ZIP", "PICTURE.GB", Hex(Crc(Picture)), Cache});
    EXPECT_EQ(r.ExitCode, PreviewCoreFailed) << r.Stderr;
    EXPECT_EQ(r.Stdout + r.Stderr, "");
    EXPECT_EQ(CacheListing(), PreviewFileName(Crc(loop)) + "\n");
}

TEST_F(PreviewMaker, NoPictureWithoutTheImageAskedFor) {
    std::string noLogo = Picture;
    for (std::size_t i = 0x104; i < 0x134; ++i) noLogo[i] = 0;
    const std::string large = MakeCartImage("LARGE", 0x19, LargestCartImage + 0x4000);
    MakeZip(Games + "/NOLOGO.ZIP", {{"NOLOGO.GB", noLogo}});
    MakeZip(Games + "/LARGE.ZIP", {{"LARGE.GB", large}});
    WriteHostFile(Games + "/BAD.ZIP", "PK\x03\x04 not an archive at all");
    // A stored member with a byte of its program changed: its CRC-32 fails.
    MakeZip(Games + "/DAMAGED.ZIP", {{"DAMAGED.GB", Picture}}, "-0");
    std::string damaged = Tree.Read('D', "GAMES/DAMAGED.ZIP");
    damaged[damaged.find(Picture.substr(0x150, 64)) + 8] ^= 0x20;
    WriteHostFile(Games + "/DAMAGED.ZIP", damaged);
    WriteHostFile(Tree.Root + "/notafolder", "x");
    const std::string crc = Hex(Crc(Picture)), archive = Games + "/PICTURE.ZIP";

    struct Case {
        const char* What;
        std::vector<std::string> Args;
        int Status;
    } cases[] = {
        {"a missing file", {Games + "/NONE.ZIP", "NONE.GB", crc, Cache}, PreviewNoImage},
        {"no archive", {Games + "/BAD.ZIP", "BAD.GB", crc, Cache}, PreviewNoImage},
        {"no such member", {archive, "OTHER.GB", crc, Cache}, PreviewNoImage},
        {"another CRC-32", {archive, "PICTURE.GB", Hex(Crc(Picture) ^ 1), Cache}, PreviewNoImage},
        {"a damaged member", {Games + "/DAMAGED.ZIP", "DAMAGED.GB", crc, Cache}, PreviewNoImage},
        {"no Game Boy image", {Games + "/NOLOGO.ZIP", "NOLOGO.GB", Hex(Crc(noLogo)), Cache}, PreviewNoImage},
        {"over 8 MiB", {Games + "/LARGE.ZIP", "LARGE.GB", Hex(Crc(large)), Cache}, PreviewNoImage},
        {"a folder", {Games, "", crc, Cache}, PreviewNoImage},
        {"a cache that is a file", {archive, "PICTURE.GB", crc, Tree.Root + "/notafolder"}, PreviewNotStored},
        {"a cache under a file", {archive, "PICTURE.GB", crc, Tree.Root + "/notafolder/x"}, PreviewNotStored},
        {"no arguments", {}, PreviewUsage},
        {"one short", {archive, "PICTURE.GB", crc}, PreviewUsage},
        {"no seconds", {"--seconds", "0", archive, "PICTURE.GB", crc, Cache}, PreviewUsage},
        {"seconds no number", {"--seconds", "4s", archive, "PICTURE.GB", crc, Cache}, PreviewUsage},
        {"an unknown option", {"--frames", "3", archive, "PICTURE.GB", crc, Cache}, PreviewUsage},
        {"a CRC-32 no number", {archive, "PICTURE.GB", "E7159Z48", Cache}, PreviewUsage},
        {"a CRC-32 too long", {archive, "PICTURE.GB", "1" + crc, Cache}, PreviewUsage},
    };
    const std::vector<std::string> games = Tree.List('D', "GAMES");
    for (const Case& c : cases) {
        RunResult r = Make(c.Args);
        EXPECT_EQ(r.ExitCode, c.Status) << c.What << ": " << r.Stderr;
        EXPECT_EQ(r.Stdout, "") << c.What;
        EXPECT_EQ(r.Stderr.empty(), c.Status != PreviewUsage) << c.What;
        EXPECT_EQ(CacheListing(), "") << c.What;
    }
    EXPECT_EQ(Tree.List('D', "GAMES"), games);
}

// What the run touches, as the kernel sees it: the archive read, the cache
// written, no save anywhere.
TEST_F(PreviewMaker, OpensNothingButTheArchiveAndWritesOnlyInTheCache) {
    if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string log = Tree.Root + "/strace.log", archive = Games + "/PICTURE.ZIP";
    // LeakSanitizer cannot work under ptrace (a sanitizer build).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
    ShellOutput("cd " + Quoted(Tree.Host('C')) + " && ASAN_OPTIONS=" + Quoted(asanOptions) + " strace -f -qq -o " +
                Quoted(log) + " -e trace=%file " + Quoted(BuiltProgram("cartix-preview")) + " " + Quoted(archive) +
                " PICTURE.GB " + Hex(Crc(Picture)) + " " + Quoted(Cache));
    ASSERT_TRUE(PreviewInCache(Cache, Crc(Picture)));
    std::istringstream lines(ReadHostFile(log));
    int archiveOpens = 0;
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find(".sav"), std::string::npos) << line;
        std::size_t quote = line.find('"');
        if (quote == std::string::npos) continue;
        const std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        if (path.rfind(Tree.Root, 0) != 0) continue;  // libraries and the system's own files
        if (path == archive) {
            EXPECT_NE(line.find("O_RDONLY"), std::string::npos) << line;
            ++archiveOpens;
        } else {
            // The cache, and the folders above it that it may have to make.
            EXPECT_TRUE(path.rfind(Cache, 0) == 0 || Cache.rfind(path, 0) == 0) << line;
        }
    }
    EXPECT_EQ(archiveOpens, 1);
}
