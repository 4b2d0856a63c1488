// Reading the Game Boy cartridge header from an image in memory.
#include "platform/cartheader.h"

namespace {
// Copies the header's raw bytes out of an image and interprets them. ReadCartHeader and
// CheckCartHeader each work on the image alone: the first tests nothing but the length, so a
// caller that needs a valid cart must run the second as well. The other functions take the copied
// fields or a single code and answer from constant tables, giving "UNKNOWN", false or 0 for a code
// they do not list.
constexpr std::size_t LogoOffset = 0x104;
constexpr std::size_t ColourFlagOffset = 0x143;
constexpr std::size_t CartTypeOffset = 0x147;
constexpr std::size_t RomSizeOffset = 0x148;
constexpr std::size_t RamSizeOffset = 0x149;
constexpr std::size_t HeaderChecksumOffset = 0x14D;
constexpr std::size_t GlobalChecksumOffset = 0x14E;

const std::uint8_t NintendoLogo[48] = {0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
                                       0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
                                       0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
                                       0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

// The cast keeps bytes from 0x80 up positive where char is signed; without it 0xCE would not equal
// the logo's first byte. There is no bounds check here, so callers compare the image with
// SmallestCartImage first.
std::uint8_t Byte(std::string_view image, std::size_t at) { return static_cast<std::uint8_t>(image[at]); }

struct TypeEntry {
    std::uint8_t Type;
    const char* Name;
    bool Battery;
};

const TypeEntry CartTypes[] = {
    {0x00, "ROM", false},
    {0x01, "MBC1", false},
    {0x02, "MBC1+RAM", false},
    {0x03, "MBC1+RAM+BATTERY", true},
    {0x05, "MBC2", false},
    {0x06, "MBC2+BATTERY", true},
    {0x08, "ROM+RAM", false},
    {0x09, "ROM+RAM+BATTERY", true},
    {0x0B, "MMM01", false},
    {0x0C, "MMM01+RAM", false},
    {0x0D, "MMM01+RAM+BATTERY", true},
    {0x0F, "MBC3+TIMER+BATTERY", true},
    {0x10, "MBC3+TIMER+RAM+BATTERY", true},
    {0x11, "MBC3", false},
    {0x12, "MBC3+RAM", false},
    {0x13, "MBC3+RAM+BATTERY", true},
    {0x19, "MBC5", false},
    {0x1A, "MBC5+RAM", false},
    {0x1B, "MBC5+RAM+BATTERY", true},
    {0x1C, "MBC5+RUMBLE", false},
    {0x1D, "MBC5+RUMBLE+RAM", false},
    {0x1E, "MBC5+RUMBLE+RAM+BATTERY", true},
    {0x20, "MBC6", false},
    {0x22, "MBC7+SENSOR+RUMBLE+RAM+BATTERY", true},
    {0xFC, "POCKET CAMERA", true},
    {0xFD, "BANDAI TAMA5", true},
    {0xFE, "HuC3", true},
    {0xFF, "HuC1+RAM+BATTERY", true},
};

// Returns a pointer into the constant table, so it stays valid for the whole run; null means the
// type is not listed, as for 0x04.
const TypeEntry* FindType(std::uint8_t type) {
    for (const TypeEntry& entry : CartTypes)
        if (entry.Type == type) return &entry;
    return nullptr;
}
}  // namespace

bool ReadCartHeader(std::string_view image, CartHeaderBytes& header) {
    if (image.size() < SmallestCartImage) return false;
    for (std::size_t i = 0; i < CartTitleLength; ++i) header.TitleField[i] = Byte(image, CartTitleOffset + i);
    header.ColourFlag = Byte(image, ColourFlagOffset);
    header.CartType = Byte(image, CartTypeOffset);
    header.RomSizeCode = Byte(image, RomSizeOffset);
    header.RamSizeCode = Byte(image, RamSizeOffset);
    header.HeaderChecksum = Byte(image, HeaderChecksumOffset);
    // The bytes 0x12 and 0x34 give 0x1234. The second one, at 0x14F, is the last byte that the
    // length check guarantees.
    header.GlobalChecksum =
        static_cast<std::uint16_t>(Byte(image, GlobalChecksumOffset) << 8 | Byte(image, GlobalChecksumOffset + 1));
    return true;
}

// The logo is compared before the sum, so a file of another kind is normally reported as lacking
// the logo rather than as having a wrong checksum. The global checksum is not compared.
HeaderCheck CheckCartHeader(std::string_view image) {
    if (image.size() < SmallestCartImage) return HeaderTooShort;
    for (std::size_t i = 0; i < sizeof NintendoLogo; ++i)
        if (Byte(image, LogoOffset + i) != NintendoLogo[i]) return HeaderNoLogo;
    // The boot ROM's sum: x = x - byte - 1 over the title up to the checksum.
    std::uint8_t sum = 0;
    // Covers the 25 bytes from 0x134 to 0x14C, wrapping at 8 bits. If all of them are zero, the
    // sum is -25, which is 0xE7.
    for (std::size_t i = CartTitleOffset; i < HeaderChecksumOffset; ++i)
        sum = static_cast<std::uint8_t>(sum - Byte(image, i) - 1);
    return sum == Byte(image, HeaderChecksumOffset) ? HeaderOk : HeaderBadChecksum;
}

std::string HeaderProblem(HeaderCheck check) {
    switch (check) {
        case HeaderTooShort: return "not a Game Boy image (too short)";
        case HeaderNoLogo: return "not a Game Boy image (no Nintendo logo)";
        case HeaderBadChecksum: return "not a Game Boy image (header checksum wrong)";
        case HeaderOk: break;
    }
    return "";
}

std::string CartTitle(const CartHeaderBytes& header) {
    std::size_t length = CartTitleLength;
    // With any other value the byte at 0x143 counts as the title's sixteenth character.
    if (header.ColourFlag == 0x80 || header.ColourFlag == 0xC0) --length;
    std::string title;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t c = header.TitleField[i];
        // Zero padding turns into blanks here, which the trimming below then removes: TETRIS
        // followed by ten zero bytes comes out as "TETRIS". Bytes above 0x7F pass through
        // unchanged.
        title += c < 32 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

std::string_view CartTypeName(std::uint8_t cartType) {
    const TypeEntry* entry = FindType(cartType);
    return entry ? entry->Name : "UNKNOWN";
}

bool CartHasBattery(std::uint8_t cartType) {
    const TypeEntry* entry = FindType(cartType);
    return entry && entry->Battery;
}

std::size_t CartRamBytes(std::uint8_t ramSizeCode) {
    // Indexed by the code itself, so the order must stay as it is although the sizes do not rise
    // throughout: code 4 is 128 KiB, code 5 is 64 KiB.
    static const std::size_t Sizes[] = {0, 0x800, 0x2000, 0x8000, 0x20000, 0x10000};
    return ramSizeCode < std::size(Sizes) ? Sizes[ramSizeCode] : 0;
}

std::size_t CartRomBytes(std::uint8_t romSizeCode) {
    constexpr std::size_t Bank = 0x4000;
    // The multiplication binds before the shift, so this is 32 KiB shifted by the code: 0 gives 32
    // KiB, 5 gives 1 MiB, and 8 gives 8 MiB, which equals LargestCartImage.
    if (romSizeCode <= 8) return 2 * Bank << romSizeCode;
    switch (romSizeCode) {
        case 0x52: return 72 * Bank;
        case 0x53: return 80 * Bank;
        case 0x54: return 96 * Bank;
        default: return 0;
    }
}
