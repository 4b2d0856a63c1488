// Decoding input into DOS keys: terminal bytes, curses key codes and the
// key script's named tokens, each by one table. Pure functions, so every
// mapping is tested without a terminal.
#include "platform/keys.h"

#include <curses.h>

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace {

// Turns raw terminal bytes, curses input and key-script names into a DosKey: one character, or a 0
// and a scan code. Regular ranges are computed and the rest is searched for in constant tables;
// input that matches nothing gives a DosKey with Count 0. No state is kept between calls, so an
// escape sequence must arrive whole in one call.
constexpr unsigned char TerminalEscape = 27;
constexpr unsigned char TerminalDelete = 127;  // what most terminals send for Backspace

struct FinalLetter {
    char Letter;
    std::uint8_t Scan;
};
// ESC [ or ESC O and one letter; P to S are F1 to F4.
constexpr FinalLetter FinalLetters[] = {
    {'A', ScanUp},  {'B', ScanDown}, {'C', ScanRight},  {'D', ScanLeft},   {'H', ScanHome},
    {'F', ScanEnd}, {'P', ScanF1},   {'Q', ScanF1 + 1}, {'R', ScanF1 + 2}, {'S', ScanF1 + 3},
};
// ESC [ N ~, by N.
constexpr std::uint8_t TildeNumbers[9] = {0,          ScanHome,     ScanInsert, ScanDelete, ScanEnd,
                                          ScanPageUp, ScanPageDown, ScanHome,   ScanEnd};

struct CursesKey {
    int Code;
    DosKey Key;
};
// F1 to F10 are left out because KeyOfCursesInput computes them; F11 and F12 need entries, as
// their scan codes (85h, 86h) do not follow F10's 44h.
const CursesKey CursesKeys[] = {
    {KEY_BACKSPACE, CharacterKey(KeyBackspace)},
    {KEY_ENTER, CharacterKey(KeyEnter)},
    {KEY_UP, ExtendedKey(ScanUp)},
    {KEY_DOWN, ExtendedKey(ScanDown)},
    {KEY_LEFT, ExtendedKey(ScanLeft)},
    {KEY_RIGHT, ExtendedKey(ScanRight)},
    {KEY_PPAGE, ExtendedKey(ScanPageUp)},
    {KEY_NPAGE, ExtendedKey(ScanPageDown)},
    {KEY_HOME, ExtendedKey(ScanHome)},
    {KEY_END, ExtendedKey(ScanEnd)},
    {KEY_IC, ExtendedKey(ScanInsert)},
    {KEY_DC, ExtendedKey(ScanDelete)},
    {KEY_A1, ExtendedKey(ScanHome)},
    {KEY_A3, ExtendedKey(ScanPageUp)},
    {KEY_C1, ExtendedKey(ScanEnd)},
    {KEY_C3, ExtendedKey(ScanPageDown)},
    {KEY_BTAB, ExtendedKey(ScanShiftTab)},
    {KEY_F(11), ExtendedKey(ScanF11)},
    {KEY_F(12), ExtendedKey(ScanF12)},
};

struct ScriptName {
    const char* Name;
    DosKey Key;
};
// "lt" lets a script type the "<" that otherwise opens a token.
const ScriptName ScriptNames[] = {
    {"Enter", CharacterKey(KeyEnter)},  {"LF", CharacterKey(KeyLineFeed)}, {"Esc", CharacterKey(KeyEscape)},
    {"BS", CharacterKey(KeyBackspace)}, {"Tab", CharacterKey(KeyTab)},     {"lt", CharacterKey('<')},
    {"Up", ExtendedKey(ScanUp)},        {"Down", ExtendedKey(ScanDown)},   {"Left", ExtendedKey(ScanLeft)},
    {"Right", ExtendedKey(ScanRight)},  {"PgUp", ExtendedKey(ScanPageUp)}, {"PgDn", ExtendedKey(ScanPageDown)},
    {"Home", ExtendedKey(ScanHome)},    {"End", ExtendedKey(ScanEnd)},     {"Ins", ExtendedKey(ScanInsert)},
    {"Del", ExtendedKey(ScanDelete)},   {"F1", ExtendedKey(ScanF1)},       {"F2", ExtendedKey(ScanF1 + 1)},
    {"F3", ExtendedKey(ScanF1 + 2)},    {"F4", ExtendedKey(ScanF1 + 3)},   {"F5", ExtendedKey(ScanF1 + 4)},
    {"F6", ExtendedKey(ScanF1 + 5)},    {"F7", ExtendedKey(ScanF1 + 6)},   {"F8", ExtendedKey(ScanF1 + 7)},
    {"F9", ExtendedKey(ScanF1 + 8)},    {"F10", ExtendedKey(ScanF10)},
};

}  // namespace

DosKey KeyOfTerminalBytes(const unsigned char* bytes, int count) {
    if (count <= 0) return DosKey{};
    // A lone ESC is the Esc key itself; with more bytes behind it, it starts a sequence.
    if (bytes[0] != TerminalEscape || count == 1)
        return CharacterKey(bytes[0] == TerminalDelete ? KeyBackspace : bytes[0]);
    // ESC [ or ESC O, then a final letter, or a number and "~".
    char final = static_cast<char>(bytes[count - 1]);
    if (final == '~') {
        // Skips ESC and "[", and atoi stops at the "~", so the bytes need no closing zero. ESC [ 5
        // ~ reads 5 and gives ScanPageUp.
        int number = count >= 3 ? std::atoi(reinterpret_cast<const char*>(bytes) + 2) : 0;
        // The range check keeps the index inside the table: ESC [ 15 ~ gives no key.
        return number >= 1 && number <= 8 ? ExtendedKey(TildeNumbers[number]) : DosKey{};
    }
    // Parameters before the letter are ignored, so ESC [ 1 ; 5 A is still ScanUp.
    for (const FinalLetter& f : FinalLetters)
        if (f.Letter == final) return ExtendedKey(f.Scan);
    return DosKey{};
}

DosKey KeyOfCursesInput(bool isKeyCode, std::uint32_t code) {
    if (isKeyCode) {
        // Both code ranges run without gaps up to F10: KEY_F(3) gives 3Bh + 2 = 3Dh.
        if (code >= static_cast<std::uint32_t>(KEY_F(1)) && code <= static_cast<std::uint32_t>(KEY_F(10)))
            return ExtendedKey(static_cast<std::uint8_t>(ScanF1 + (code - KEY_F(1))));
        for (const CursesKey& k : CursesKeys)
            if (static_cast<std::uint32_t>(k.Code) == code) return k.Key;
        return DosKey{};
    }
    // Must come before the test below, which would pass 127 on as a plain character.
    if (code == TerminalDelete) return CharacterKey(KeyBackspace);
    if (code < 128) return CharacterKey(static_cast<std::uint8_t>(code));
    // A negative result means code page 437 has no such character, so no key is made.
    int c = Cp437FromUnicode(static_cast<char32_t>(code));
    return c < 0 ? DosKey{} : CharacterKey(static_cast<std::uint8_t>(c));
}

DosKey KeyOfScriptName(const char* name) {
    // The match is exact, including case: "enter" finds nothing.
    for (const ScriptName& n : ScriptNames)
        if (std::strcmp(n.Name, name) == 0) return n.Key;
    return DosKey{};
}
