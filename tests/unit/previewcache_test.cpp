// The preview cache: where it lives, its file format and its check, writing
// and reading pictures, and the trim to its limit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/previewcache.h"
#include "support/e2e.h"

namespace {

// Checks the preview cache from the bytes of one picture up to a whole folder of them.
// SamplePicture makes a repeatable picture, which is encoded and decoded in memory, then written
// and read through a temporary folder, and finally made ten times over to be trimmed by age.
// Damaged, misnamed and odd files are put in by hand to show that reading refuses them.
// Environment keeps the user's own variables intact around the folder test.
PreviewPicture SamplePicture(std::uint32_t crc) {
    PreviewPicture p;
    p.Crc = crc;
    p.ImageSize = 32768;
    p.Frames = 239;
    p.Header = std::string(0x150, '\0');
    // The product is cut to one byte, so entry 37 holds 259 - 256 = 3. As 7 is odd, the first 256
    // entries take every byte value, zero included, and a header handled as a C string would not
    // survive.
    for (std::size_t i = 0; i < p.Header.size(); ++i) p.Header[i] = static_cast<char>(i * 7);
    p.Pixels.resize(PreviewWidth * PreviewHeight);
    // The XOR changes only the low byte, by 0 to 250, so that neighbouring pixels differ and the
    // picture does not pack down to two plain runs. Pixel 79 becomes 0x00004F.
    for (std::size_t i = 0; i < p.Pixels.size(); ++i)
        p.Pixels[i] = (i % PreviewWidth < 80 ? 0x000000 : 0xFFFFFF) ^ (i % 251);
    return p;
}

void ExpectSame(const PreviewPicture& a, const PreviewPicture& b) {
    EXPECT_EQ(a.Crc, b.Crc);
    EXPECT_EQ(a.ImageSize, b.ImageSize);
    EXPECT_EQ(a.Frames, b.Frames);
    EXPECT_EQ(a.Header, b.Header);
    EXPECT_EQ(a.Pixels, b.Pixels);
}

// Sets a file's modification time to `seconds` after the epoch.
void SetMadeAt(const std::string& path, time_t seconds) {
    timeval times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// Counts the space allocated on disk, in stat's units of 512 bytes, not the file's length. A
// missing file counts as 0, so removed pictures add nothing to a sum.
std::uint64_t DiskBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

// Remembers a variable and puts it back when the scope ends, also when an ASSERT returns early.
// Had tells a variable set to an empty value from one not set at all, and Saved is a copy because
// a later setenv may invalidate what getenv returned.
struct Environment {
    std::string Name, Saved;
    bool Had;
    explicit Environment(const std::string& name) : Name(name), Had(getenv(name.c_str())) {
        if (Had) Saved = getenv(name.c_str());
    }
    ~Environment() {
        if (Had) setenv(Name.c_str(), Saved.c_str(), 1);
        else unsetenv(Name.c_str());
    }
};

}  // namespace

TEST(PreviewCache, FolderFollowsXdgCacheHomeElseHome) {
    Environment cache("XDG_CACHE_HOME"), home("HOME");
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CACHE_HOME", "/var/cache/me", 1);
    EXPECT_EQ(PreviewCacheFolder(), "/var/cache/me/cartix/preview");
    setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not valid: ignored
    EXPECT_EQ(PreviewCacheFolder(), "/home/someone/.cache/cartix/preview");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(PreviewCacheFolder(), "/home/someone/.cache/cartix/preview");
}

TEST(PreviewCache, MakesTheFolderAndItsParentsForTheUserAlone) {
    DriveTree tree;
    const std::string folder = tree.Root + "/cache/cartix/preview";
    ASSERT_TRUE(MakePreviewCacheFolder(folder));
    for (const std::string& made : {tree.Root + "/cache", tree.Root + "/cache/cartix", folder}) {
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(MakePreviewCacheFolder(folder));  // there already
    WriteHostFile(tree.Root + "/file", "x");
    // A plain file blocks the folder both in its own place and as a parent.
    EXPECT_FALSE(MakePreviewCacheFolder(tree.Root + "/file"));
    EXPECT_FALSE(MakePreviewCacheFolder(tree.Root + "/file/preview"));
}

TEST(PreviewCache, FileNameIsTheCrcInHex) {
    // Always eight digits in upper case, padded with zeros, so 0xF gives 0000000F.
    EXPECT_EQ(PreviewFileName(0x1A2B3C4D), "1A2B3C4D.preview");
    EXPECT_EQ(PreviewFileName(0x0000000F), "0000000F.preview");
}

TEST(PreviewCache, PictureSurvivesTheFileAndStaysSmall) {
    const PreviewPicture picture = SamplePicture(0xCAFEF00D);
    const std::string bytes = EncodePreview(picture);
    PreviewPicture back;
    ASSERT_TRUE(DecodePreview(bytes, back));
    ExpectSame(picture, back);
    // A plain two-shade screen packs to well under a kilobyte, so the
    // cache's 64 MiB hold tens of thousands of such pictures.
    PreviewPicture plain = picture;
    // Takes out the sample's noise and leaves two flat shades, the case the size bound is about.
    for (std::size_t i = 0; i < plain.Pixels.size(); ++i) plain.Pixels[i] = i % PreviewWidth < 80 ? 0 : 0xFFFFFF;
    EXPECT_LT(EncodePreview(plain).size(), 1024u);
}

TEST(PreviewCache, OnlyAWholePictureOfThisVersionIsAPicture) {
    const std::string good = EncodePreview(SamplePicture(7));
    // Works on a fresh copy each time, so a case carries exactly one changed byte.
    auto with = [&](std::size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    // The cases cut the file short, lengthen it, or change a byte at a known place: the magic at
    // 0, the version at 4, the stream's length at 18, and the stream itself after the 22 fixed
    // bytes. The XORs guarantee a changed byte whatever was there before.
    struct Case {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"the fixed part only", good.substr(0, 22)},
        {"cut in the stream", good.substr(0, good.size() / 2)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"a byte more", good + '\0'},
        {"another magic", with(0, 'X')},
        {"another version", with(4, 2)},
        {"a stream length too long", with(18, static_cast<char>(good[18] + 1))},
        {"a damaged stream", with(good.size() / 2, static_cast<char>(good[good.size() / 2] ^ 0x55))},
        {"a damaged check sum", with(good.size() - 1, static_cast<char>(good.back() ^ 1))},
    };
    for (const Case& c : cases) {
        PreviewPicture p;
        EXPECT_FALSE(DecodePreview(c.Bytes, p)) << c.What;
    }
}

TEST(PreviewCache, WritesAndReadsThroughTheFolder) {
    DriveTree tree;
    const std::string folder = tree.Root;
    const PreviewPicture picture = SamplePicture(0x0BADCAFE);
    EXPECT_FALSE(PreviewInCache(folder, picture.Crc));
    ASSERT_TRUE(WritePreview(folder, picture));
    // The -A makes ls show dot files too, so a hidden leftover would also be seen.
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(folder)), "0BADCAFE.preview\n");  // no temporary left
    EXPECT_TRUE(PreviewInCache(folder, picture.Crc));
    PreviewPicture back;
    ASSERT_TRUE(ReadPreview(folder, picture.Crc, back));
    ExpectSame(picture, back);
    // Another picture replaces it whole.
    PreviewPicture again = SamplePicture(picture.Crc);
    // The sample has 239 frames, so reading 60 proves that the second write took effect.
    again.Frames = 60;
    ASSERT_TRUE(WritePreview(folder, again));
    ASSERT_TRUE(ReadPreview(folder, picture.Crc, back));
    EXPECT_EQ(back.Frames, 60u);
    // Writing does not create the folder; MakePreviewCacheFolder has to come first.
    EXPECT_FALSE(WritePreview(folder + "/missing", picture));
}

TEST(PreviewCache, AFileThatIsNoPictureOfThatImageIsNone) {
    DriveTree tree;
    const std::string folder = tree.Root;
    PreviewPicture p;
    EXPECT_FALSE(ReadPreview(folder, 1, p));  // none there
    // A picture of another image under this image's name.
    WriteHostFile(folder + "/" + PreviewFileName(2), EncodePreview(SamplePicture(3)));
    EXPECT_FALSE(ReadPreview(folder, 2, p));
    // A truncated file, as a full disk leaves one.
    const std::string good = EncodePreview(SamplePicture(4));
    WriteHostFile(folder + "/" + PreviewFileName(4), good.substr(0, good.size() - 10));
    // PreviewInCache does not check the contents, so it accepts a file that ReadPreview then
    // refuses. A true answer is no promise of a readable picture.
    EXPECT_TRUE(PreviewInCache(folder, 4));
    EXPECT_FALSE(ReadPreview(folder, 4, p));
    // A FIFO is no picture, and never a wait for a writer.
    ASSERT_EQ(mkfifo((folder + "/" + PreviewFileName(5)).c_str(), 0600), 0);
    EXPECT_FALSE(PreviewInCache(folder, 5));
    EXPECT_FALSE(ReadPreview(folder, 5, p));
    ASSERT_EQ(mkdir((folder + "/" + PreviewFileName(6)).c_str(), 0700), 0);
    EXPECT_FALSE(ReadPreview(folder, 6, p));
}

TEST(PreviewCache, TrimRemovesThePicturesMadeFirstDownToTheLimit) {
    DriveTree tree;
    const std::string folder = tree.Root;
    // Ten pictures made a minute apart, in an order unlike their names'.
    const std::uint32_t crcs[] = {9, 3, 7, 1, 8, 2, 6, 4, 10, 5};
    std::uint64_t each = 0;
    // An hour back, so the last picture, at start plus 540 seconds, still lies in the past.
    const time_t start = time(nullptr) - 3600;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(WritePreview(folder, SamplePicture(crcs[i])));
        const std::string path = folder + "/" + PreviewFileName(crcs[i]);
        SetMadeAt(path, start + 60 * i);
        // The largest picture sets the unit, so a limit of four units has room for any four of
        // them.
        each = std::max(each, DiskBytes(path));
    }
    // Files the cache does not own, and temporaries: a fresh one is a run
    // writing now, an old one was left by a run killed while writing.
    WriteHostFile(folder + "/notes.txt", std::string(100000, 'n'));
    WriteHostFile(folder + "/" + PreviewFileName(11) + ".AbC123", "fresh");
    WriteHostFile(folder + "/" + PreviewFileName(12) + ".XyZ789", "stale");
    // Only the age differs between the two temporaries: this one is an hour old, the other was
    // written just now.
    SetMadeAt(folder + "/" + PreviewFileName(12) + ".XyZ789", start);

    TrimPreviewCache(folder, each * 4);
    std::uint64_t total = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string path = folder + "/" + PreviewFileName(crcs[i]);
        // The last four made have the numbers 6, 4, 10 and 5. Trimming by name would keep a
        // different four.
        EXPECT_EQ(PreviewInCache(folder, crcs[i]), i >= 6) << "made " << i << "th";
        total += DiskBytes(path);
    }
    EXPECT_LE(total, each * 4);
    EXPECT_EQ(ReadHostFile(folder + "/notes.txt").size(), 100000u);
    EXPECT_EQ(ReadHostFile(folder + "/" + PreviewFileName(11) + ".AbC123"), "fresh");
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(folder) + " | grep -c XyZ789"), "0\n");

    // Under the limit nothing goes.
    TrimPreviewCache(folder);
    for (int i = 6; i < 10; ++i) EXPECT_TRUE(PreviewInCache(folder, crcs[i]));
}
