// Test cart images: any title, type byte and size, with a proper header, and
// optionally a small Game Boy program that really runs in an emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// An image of `size` bytes whose header holds the logo, `title` (up to 16
// bytes, NUL-filled), the cartridge type byte and correct checksums.
std::string MakeCartImage(std::string_view title, std::uint8_t type, std::size_t size = 32768);
// The same image with `program` (machine code) at ProgramOrigin, where the
// header's entry jump leads.
std::string MakeCartImage(std::string_view title, std::uint8_t type, std::size_t size, std::string_view program);

inline constexpr std::uint16_t ProgramOrigin = 0x0150;

// The boot counter: at power-on it enables the cart RAM and adds one to save
// byte 0 (a fresh save's 0xFF counts as 0); then, over and over, it copies
// the ROM byte at CopiedRomAddress (CopiedRomValue) into save byte 1, so a
// Game Genie code on that byte shows in the save.
std::string BootCounterProgram();
inline constexpr std::uint16_t CopiedRomAddress = 0x016C;
inline constexpr std::uint8_t CopiedRomValue = 0x42;
// The six-digit Game Genie code (the form "ABC-DEF") that puts `value` at
// the ROM address `address`.
std::string GameGenieCode(std::uint16_t address, std::uint8_t value);
