// The Game Boy cartridge header, read from an image's bytes in memory: the
// title, the cart type and what it says of a battery, the ROM and RAM sizes,
// the colour flag and the checksums. Needs neither the console nor the DOS
// view, so the catalogue and every shipped tool read headers by one rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The header ends at 0x14F; no Game Boy cartridge holds more than 8 MiB.
constexpr std::size_t SmallestCartImage = 0x150;
constexpr std::size_t LargestCartImage = 8u << 20;

constexpr std::size_t CartTitleOffset = 0x134;
constexpr std::size_t CartTitleLength = 16;

struct CartHeaderBytes {
    std::array<std::uint8_t, CartTitleLength> TitleField{};  // 0x134-0x143, the colour flag's byte included
    std::uint8_t ColourFlag = 0;  // 0x143: 0x80 works on both models, 0xC0 on the colour model alone
    std::uint8_t CartType = 0;  // 0x147
    std::uint8_t RomSizeCode = 0;  // 0x148
    std::uint8_t RamSizeCode = 0;  // 0x149
    std::uint8_t HeaderChecksum = 0;  // 0x14D
    std::uint16_t GlobalChecksum = 0;  // 0x14E-0x14F, high byte first
};

// False, with the fields left as they were, when `image` is shorter than a header.
bool ReadCartHeader(std::string_view image, CartHeaderBytes& header);

// What the boot ROM checks before it runs a cart: the Nintendo logo and the
// header checksum.
enum HeaderCheck { HeaderOk, HeaderTooShort, HeaderNoLogo, HeaderBadChecksum };
HeaderCheck CheckCartHeader(std::string_view image);
// Why an image that fails the check is no Game Boy image, for a tool's report.
std::string HeaderProblem(HeaderCheck check);

// The title as the tools show it: the title field without the colour flag's
// byte when it holds a flag, control bytes as blanks, trailing blanks dropped.
std::string CartTitle(const CartHeaderBytes& header);
// The cart type's name as the cartridge format names it ("MBC1+RAM+BATTERY"),
// "UNKNOWN" for a byte no cart uses.
std::string_view CartTypeName(std::uint8_t cartType);
// Whether the cart type keeps its RAM through power-off with a battery.
bool CartHasBattery(std::uint8_t cartType);
// The external RAM's size for its size code; 0 for none or a code no cart uses.
std::size_t CartRamBytes(std::uint8_t ramSizeCode);
// The ROM's size for its size code (32 KiB doubled per step, and the three
// sizes of 72, 80 and 96 banks); 0 for a code no cart uses.
std::size_t CartRomBytes(std::uint8_t romSizeCode);
