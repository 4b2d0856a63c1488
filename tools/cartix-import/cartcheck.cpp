// The Game Boy header check and the title as a name; see cartcheck.h.
#include "cartcheck.h"

#include <cstdint>

namespace {
// Offsets count from the image's first byte. The highest one read, 0x14D, lies below SmallestImage
// (0x150), so one size check covers them all.
constexpr std::size_t LogoOffset = 0x104;
constexpr std::size_t TitleOffset = 0x134;
constexpr std::size_t TitleLength = 16;
constexpr std::size_t ChecksumOffset = 0x14D;

const std::uint8_t NintendoLogo[48] = {0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
                                       0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
                                       0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
                                       0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

// Plain char may be signed, so without the cast 0xCE could compare as negative. The index is not
// checked; callers must know the size.
std::uint8_t Byte(std::string_view image, std::size_t at) { return static_cast<std::uint8_t>(image[at]); }
}  // namespace

// The size test must come first, since the reads after it are unchecked.
HeaderCheck CheckCartHeader(std::string_view image) {
    if (image.size() < SmallestImage) return HeaderTooShort;
    for (std::size_t i = 0; i < sizeof NintendoLogo; ++i)
        if (Byte(image, LogoOffset + i) != NintendoLogo[i]) return HeaderNoLogo;
    // The boot ROM's sum: x = x - byte - 1 over 0x134..0x14C.
    std::uint8_t sum = 0;
    // Covers 25 bytes and wraps modulo 256: if all were zero, the sum would be 256 - 25 = 0xE7.
    for (std::size_t i = TitleOffset; i < ChecksumOffset; ++i)
        sum = static_cast<std::uint8_t>(sum - Byte(image, i) - 1);
    return sum == Byte(image, ChecksumOffset) ? HeaderOk : HeaderBadChecksum;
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

std::string TitleLongName(std::string_view image) {
    std::string title;
    for (std::size_t i = 0; i < TitleLength; ++i) {
        std::uint8_t c = Byte(image, TitleOffset + i);
        // Only the byte at 0x143 can be a flag; 0x80 or 0xC0 earlier stays in the title.
        if (i == TitleLength - 1 && (c == 0x80 || c == 0xC0)) break;
        title += c < 32 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    // Empty when the field holds nothing but blanks and control bytes.
    return title;
}
