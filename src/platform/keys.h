// The keys as DOS delivers them, named once: plain characters, and the BIOS
// scan codes that follow a 0 for the cursor, editing and function keys; and
// the decoding of terminal input and key-script names into them.
#pragma once

#include <cstdint>

// Plain characters.
constexpr std::uint8_t KeyExtended = 0;  // the first half of a two-part key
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

// A key as it reaches the keyboard buffer: one character, or 0 and a scan
// code. Count 0 means the input stands for no DOS key.
struct DosKey {
    std::uint8_t Bytes[2] = {0, 0};
    int Count = 0;
};
constexpr DosKey CharacterKey(std::uint8_t c) { return DosKey{{c, 0}, 1}; }
constexpr DosKey ExtendedKey(std::uint8_t scan) { return DosKey{{KeyExtended, scan}, 2}; }

// The bytes one read of a terminal in its ordinary modes gave: a character
// (DEL is Backspace), or an ESC [ / ESC O sequence of a cursor or function key.
DosKey KeyOfTerminalBytes(const unsigned char* bytes, int count);
// What curses read: a function-key code (isKeyCode) or a Unicode character,
// which a PC keyboard types as its code page 437 byte when it has one.
DosKey KeyOfCursesInput(bool isKeyCode, std::uint32_t code);
// A named key-script token, the name being the text between < and >.
DosKey KeyOfScriptName(const char* name);
