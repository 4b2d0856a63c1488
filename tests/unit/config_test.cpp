// The configuration record's file image and the emulator option string.
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/options.h"

// The bytes are checked one by one because the layout is fixed: Volume takes two bytes with the
// low one first, so -2 (0xFFFE) gives FE and then FF. Each path is a count byte followed by its
// characters, and the counts at 264, 520 and 776 stand 256 bytes apart, which leaves 255 for the
// text.
TEST(ConfigRecord, FieldsAtTheirOffsets) {
    CartixConfig c;
    c.SoundOn = true;
    c.VerboseLevel = 8;
    c.VideoMode = 2;
    c.StereoType = 3;
    c.Volume = -2;
    c.EmulatorPath = "c:\\util\\vgb-dos.exe";
    c.PkunzipPath = "c:\\util\\pkunzip.exe";
    c.PkzipPath = "c:\\util\\pkzip.exe";
    auto b = EncodeConfig(c);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[259], 3);
    EXPECT_EQ(b[260], 0xFE);
    EXPECT_EQ(b[261], 0xFF);
    EXPECT_EQ(b[264], 19);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[265]), 19), "c:\\util\\vgb-dos.exe");
    EXPECT_EQ(b[520], 19);
    EXPECT_EQ(b[776], 17);
}

TEST(ConfigRecord, RoundTripKeepsReservedBytesAndRawSoundByte) {
    std::array<std::uint8_t, ConfigRecordSize> raw{};
    for (int i = 0; i < ConfigRecordSize; ++i) raw[i] = static_cast<std::uint8_t>(i * 7 + 3);
    raw[264] = 4;  // keep the counted strings' lengths sensible
    raw[520] = 255;
    raw[776] = 0;
    CartixConfig c = DecodeConfig(raw.data());
    EXPECT_TRUE(c.SoundOn);  // byte 3: any non-zero value is true
    // Comparing whole images makes byte 0 come back as 3, not as a plain 1 for true. The bytes
    // past each string's count, such as those after the first 4 at 264, must survive as well.
    EXPECT_EQ(EncodeConfig(c), raw);
}

TEST(EmulatorOptions, SpecimenLines) {
    CartixConfig c;
    c.SoundOn = true;
    c.VerboseLevel = 0;
    c.VideoMode = 1;
    c.StereoType = 2;
    c.Volume = 15;
    EXPECT_EQ(EmulatorOptions(c).View(), "-sound 1 -verbose 0 -video 1 -stereo normal -volume 15");
    c.SoundOn = false;
    EXPECT_EQ(EmulatorOptions(c).View(), "-sound 0 -verbose 0 -video 1");
}

// Stereo types 0 and 9 have no word, so that part is left out while the volume is still written.
// With the sound off both parts go, whatever they hold. Numbers are printed as they stand, even
// video 9 and volume -5.
TEST(EmulatorOptions, EdgeValues) {
    struct Case {
        bool sound;
        int verbose, video, stereo, volume;
        const char* line;
    };
    const Case cases[] = {
        {false, 8, 3, 3, 9, "-sound 0 -verbose 8 -video 3"},
        {true, 0, 0, 1, 0, "-sound 1 -verbose 0 -video 0 -stereo mono -volume 0"},
        {true, 1, 2, 3, 7, "-sound 1 -verbose 1 -video 2 -stereo reversed -volume 7"},
        {true, 0, 1, 0, 15, "-sound 1 -verbose 0 -video 1 -volume 15"},
        {true, 0, 1, 9, 15, "-sound 1 -verbose 0 -video 1 -volume 15"},
        {true, 255, 9, 2, -5, "-sound 1 -verbose 255 -video 9 -stereo normal -volume -5"},
    };
    for (const Case& k : cases) {
        CartixConfig c;
        c.SoundOn = k.sound;
        c.VerboseLevel = static_cast<std::uint8_t>(k.verbose);
        c.VideoMode = static_cast<std::uint8_t>(k.video);
        c.StereoType = static_cast<std::uint8_t>(k.stereo);
        c.Volume = static_cast<std::int16_t>(k.volume);
        EXPECT_EQ(EmulatorOptions(c).View(), k.line);
    }
}
