// The cart-header library: the boot ROM's check, the title as the tools
// show it, and what the type and size bytes say.
#include <gtest/gtest.h>

#include <string>

#include "platform/cartheader.h"
#include "support/cartimage.h"

namespace {

// Builds cart images in memory, damages or changes single bytes and checks what the header
// routines make of them. HeaderOf turns an image into the field record that the title and field
// tests read. A failed read is reported there but does not stop the test. The type and size tests
// need no image, as they pass the codes directly.
CartHeaderBytes HeaderOf(const std::string& image) {
    CartHeaderBytes header;
    EXPECT_TRUE(ReadCartHeader(image, header));
    return header;
}

TEST(CartHeader, TheLogoAndTheHeaderChecksumDecide) {
    std::string image = MakeCartImage("TETRIS", 0);
    EXPECT_EQ(CheckCartHeader(image), HeaderOk);
    // The header ends at 0x14F, so an image needs 0x150 bytes and this one is a single byte short.
    EXPECT_EQ(CheckCartHeader(image.substr(0, 0x14F)), HeaderTooShort);
    std::string noLogo = image;
    // The logo lies outside the bytes that the header checksum covers, so this flip breaks the
    // logo check alone.
    noLogo[0x110] ^= 1;
    EXPECT_EQ(CheckCartHeader(noLogo), HeaderNoLogo);
    std::string badSum = image;
    badSum[0x14D] ^= 1;
    EXPECT_EQ(CheckCartHeader(badSum), HeaderBadChecksum);
    // The global checksum at 0x14E is not the boot ROM's business.
    std::string badGlobal = image;
    badGlobal[0x14E] ^= 1;
    EXPECT_EQ(CheckCartHeader(badGlobal), HeaderOk);
}

TEST(CartHeader, AShortImageHasNoHeader) {
    CartHeaderBytes header;
    // The marker shows that a failed read leaves the caller's record as it was.
    header.CartType = 0x42;
    EXPECT_FALSE(ReadCartHeader(std::string(0x14F, '\0'), header));
    EXPECT_EQ(header.CartType, 0x42);
}

TEST(CartHeader, TheFieldsAreReadWhereTheFormatPutsThem) {
    std::string image = MakeCartImage("ZELDA", 0x1B);
    // Changing the size bytes makes the stored header checksum stale. ReadCartHeader still
    // succeeds, because checking the sum is left to CheckCartHeader.
    image[0x148] = 0x05;
    image[0x149] = 0x03;
    image[0x14E] = '\x12';
    image[0x14F] = '\x34';
    CartHeaderBytes header = HeaderOf(image);
    EXPECT_EQ(header.CartType, 0x1B);
    EXPECT_EQ(header.RomSizeCode, 0x05);
    EXPECT_EQ(header.RamSizeCode, 0x03);
    // The high byte comes first: 0x12 and 0x34 give 0x1234.
    EXPECT_EQ(header.GlobalChecksum, 0x1234);
    EXPECT_EQ(header.HeaderChecksum, static_cast<std::uint8_t>(image[0x14D]));
    EXPECT_EQ(header.TitleField[0], 'Z');
}

TEST(CartHeader, TheToolsTitleStopsAtTheColourFlag) {
    struct Case {
        std::uint8_t Flag;
        const char* Title;
    };
    // A title filling all sixteen bytes: the last one is a flag or a letter.
    for (Case c : {Case{0x80, "POKEMON YELLOWX"}, Case{0xC0, "POKEMON YELLOWX"}, Case{'Y', "POKEMON YELLOWXY"}}) {
        // Fifteen letters fill 0x134 to 0x142, which leaves 0x143 for the byte under test. With
        // its top bit set it is a flag and is dropped; 'Y' counts as the sixteenth letter.
        std::string image = MakeCartImage("POKEMON YELLOWX", 3);
        image[0x143] = static_cast<char>(c.Flag);
        EXPECT_EQ(CartTitle(HeaderOf(image)), c.Title) << int(c.Flag);
    }
    std::string image = MakeCartImage("POKEMON YELLOW", 3);
    image[0x134 + 3] = '\x1B';
    EXPECT_EQ(CartTitle(HeaderOf(image)), "POK MON YELLOW");  // control bytes as blanks, NULs dropped at the end
}

TEST(CartHeader, TypesNameTheirControllerAndBattery) {
    struct Case {
        std::uint8_t Type;
        const char* Name;
        bool Battery;
    };
    // Codes that belong to no cart type, such as 0x04 and 0x50, give UNKNOWN and no battery.
    const Case cases[] = {
        {0x00, "ROM", false},
        {0x03, "MBC1+RAM+BATTERY", true},
        {0x06, "MBC2+BATTERY", true},
        {0x0F, "MBC3+TIMER+BATTERY", true},
        {0x13, "MBC3+RAM+BATTERY", true},
        {0x12, "MBC3+RAM", false},
        {0x1B, "MBC5+RAM+BATTERY", true},
        {0x1E, "MBC5+RUMBLE+RAM+BATTERY", true},
        {0xFF, "HuC1+RAM+BATTERY", true},
        {0x04, "UNKNOWN", false},
        {0x50, "UNKNOWN", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CartTypeName(c.Type), c.Name) << int(c.Type);
        EXPECT_EQ(CartHasBattery(c.Type), c.Battery) << int(c.Type);
    }
}

TEST(CartHeader, RamSizeCodes) {
    // The index is the code. The sizes do not simply grow: code 4 is 128 KiB and code 5 is 64 KiB.
    // Codes past 5 give 0.
    const std::size_t sizes[] = {0, 0x800, 0x2000, 0x8000, 0x20000, 0x10000, 0};
    for (std::uint8_t code = 0; code < std::size(sizes); ++code)
        EXPECT_EQ(CartRamBytes(code), sizes[code]) << int(code);
    EXPECT_EQ(CartRamBytes(0xFF), 0u);
}

TEST(CartHeader, RomSizeCodes) {
    // Up to 0x08 the size is 32 KiB doubled once per step, so 0x05 gives 1 MiB. 0x52 to 0x54 are
    // sizes between those steps, and the other codes give 0.
    const struct {
        std::uint8_t Code;
        std::size_t Bytes;
    } cases[] = {{0x00, 32u << 10},   {0x01, 64u << 10},   {0x05, 1u << 20},    {0x08, 8u << 20}, {0x09, 0},
                 {0x52, 1152u << 10}, {0x53, 1280u << 10}, {0x54, 1536u << 10}, {0x55, 0},        {0xFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(CartRomBytes(c.Code), c.Bytes) << int(c.Code);
}

}  // namespace
