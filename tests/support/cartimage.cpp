// Builds cart images for tests and for the demo drive tree.
#include "support/cartimage.h"

#include <cstdio>

namespace {
const std::uint8_t NintendoLogo[48] = {0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
                                       0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
                                       0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
                                       0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

// The header checksum and the global checksum, over whatever the image holds.
void SetChecksums(std::string& image) {
    std::uint8_t check = 0;
    for (int i = 0x134; i <= 0x14C; ++i)
        check = static_cast<std::uint8_t>(check - static_cast<std::uint8_t>(image[i]) - 1);
    image[0x14D] = static_cast<char>(check);
    std::uint16_t global = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        if (i != 0x14E && i != 0x14F) global = static_cast<std::uint16_t>(global + static_cast<std::uint8_t>(image[i]));
    image[0x14E] = static_cast<char>(global >> 8);
    image[0x14F] = static_cast<char>(global & 0xFF);
}
}  // namespace

std::string MakeCartImage(std::string_view title, std::uint8_t type, std::size_t size) {
    std::string image(size, '\0');
    // Fill the banks with a pattern so that images compress like real ones do not.
    std::uint32_t seed = 0x12345678u ^ static_cast<std::uint32_t>(size) ^ type;
    for (std::size_t i = 0x150; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        image[i] = static_cast<char>((i % 7 == 0) ? 0 : (seed >> 16));
    }
    if (size < 0x150) return image;
    // The entry point: NOP, then JP ProgramOrigin.
    image[0x100] = '\x00';
    image[0x101] = '\xC3';
    image[0x102] = static_cast<char>(ProgramOrigin & 0xFF);
    image[0x103] = static_cast<char>(ProgramOrigin >> 8);
    for (int i = 0; i < 48; ++i) image[0x104 + i] = static_cast<char>(NintendoLogo[i]);
    for (std::size_t i = 0; i < 16; ++i) image[0x134 + i] = i < title.size() ? title[i] : '\0';
    image[0x147] = static_cast<char>(type);
    std::size_t banks = size / 0x4000;
    std::uint8_t romSize = 0;
    while (romSize < 8 && (std::size_t{2} << romSize) < banks) ++romSize;
    image[0x148] = static_cast<char>(romSize);
    image[0x149] = static_cast<char>(type == 2 || type == 3 ? 2 : 0);
    image[0x14A] = '\x01';
    image[0x14B] = '\x33';
    SetChecksums(image);
    return image;
}

std::string MakeCartImage(std::string_view title, std::uint8_t type, std::size_t size, std::string_view program) {
    std::string image = MakeCartImage(title, type, size);
    if (size < ProgramOrigin + program.size()) return image;
    image.replace(ProgramOrigin, program.size(), program);
    SetChecksums(image);
    return image;
}

std::string BootCounterProgram() {
    // SM83 machine code, placed at 0x0150; the addresses on the left.
    static const std::uint8_t code[] = {
        0xF3,  // 0150 DI              no interrupts are used
        0x31,           0xFE, 0xFF,  // 0151 LD SP,$FFFE
        0x3E,           0x0A,  // 0154 LD A,$0A
        0xEA,           0x00, 0x00,  // 0156 LD ($0000),A    $0A at $0000-$1FFF enables the cart RAM
        0xFA,           0x00, 0xA0,  // 0159 LD A,($A000)    the boot counter, save byte 0
        0x3C,  // 015C INC A
        0x20,           0x01,  // 015D JR NZ,$0160     unless a fresh save's $FF wrapped to 0,
        0x3C,  // 015F INC A           which counts as the first boot
        0xEA,           0x00, 0xA0,  // 0160 LD ($A000),A
        0xFA,           0x6C, 0x01,  // 0163 LD A,($016C)    the loop: the byte a code can patch,
        0xEA,           0x01, 0xA0,  // 0166 LD ($A001),A    copied into save byte 1
        0x18,           0xF8,  // 0169 JR $0163
        0x00,  // 016B                 padding
        CopiedRomValue,  // 016C                 the copied byte
    };
    static_assert(sizeof code == CopiedRomAddress - ProgramOrigin + 1);
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

std::string GameGenieCode(std::uint16_t address, std::uint8_t value) {
    // Digits 1-2: the value; 3, 4-5: address bits 11-8 and 7-0; 6: bits
    // 15-12 inverted.
    char code[8];
    std::snprintf(code, sizeof code, "%02X%X-%02X%X", value, (address >> 8) & 0xF, address & 0xFF,
                  ((address >> 12) & 0xF) ^ 0xF);
    return code;
}
