// The keys as DOS delivers them, named once: plain characters, and the BIOS
// scan codes that follow a 0 for the cursor, editing and function keys.
#pragma once

#include <cstdint>

// Plain characters.
constexpr std::uint8_t KeyExtended = 0;   // the first half of a two-part key
constexpr std::uint8_t KeyBackspace = 8;
constexpr std::uint8_t KeyTab = 9;
constexpr std::uint8_t KeyLineFeed = 10;  // Ctrl+Enter
constexpr std::uint8_t KeyEnter = 13;
constexpr std::uint8_t KeyEscape = 27;
constexpr std::uint8_t KeySpace = 32;

// Scan codes, the second half of an extended key.
constexpr std::uint8_t ScanShiftTab = 0x0F;
constexpr std::uint8_t ScanF1 = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr std::uint8_t ScanF10 = 0x44;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanUp = 0x48;
constexpr std::uint8_t ScanPageUp = 0x49;
constexpr std::uint8_t ScanLeft = 0x4B;
constexpr std::uint8_t ScanRight = 0x4D;
constexpr std::uint8_t ScanEnd = 0x4F;
constexpr std::uint8_t ScanDown = 0x50;
constexpr std::uint8_t ScanPageDown = 0x51;
constexpr std::uint8_t ScanInsert = 0x52;
constexpr std::uint8_t ScanDelete = 0x53;
constexpr std::uint8_t ScanF11 = 0x85;
constexpr std::uint8_t ScanF12 = 0x86;

// Enter or Ctrl+Enter: the keys that end a line or a choice.
constexpr bool IsEnterKey(std::uint8_t key) { return key == KeyEnter || key == KeyLineFeed; }
