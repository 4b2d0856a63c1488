// Decoding input into DOS keys: terminal bytes, curses codes and key-script
// names, each a table of input and the keys it gives.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

// A plain key comes out as one number, an extended one as a zero and its scan code, and input that
// gives no key as an empty list.
std::vector<int> Bytes(const DosKey& key) { return std::vector<int>(key.Bytes, key.Bytes + key.Count); }

// A lone ESC byte is the Esc key; before "[" or "O" it opens a sequence. Terminals differ, so
// several spellings lead to one key, as with Home. The modifier in "1;5A" is dropped, which leaves
// plain Up.
TEST(Keys, TerminalBytes) {
    const struct {
        std::string In;
        std::vector<int> Out;
    } cases[] = {
        {"a", {'a'}},
        {"\r", {13}},
        {"\n", {10}},
        {"\x7f", {8}},
        {"\b", {8}},
        {"\x1b", {27}},
        {"\x1b[A", {0, 0x48}},
        {"\x1b[B", {0, 0x50}},
        {"\x1b[C", {0, 0x4D}},
        {"\x1b[D", {0, 0x4B}},
        {"\x1bOH", {0, 0x47}},
        {"\x1b[F", {0, 0x4F}},
        {"\x1bOP", {0, 0x3B}},
        {"\x1bOS", {0, 0x3E}},
        {"\x1b[1~", {0, 0x47}},
        {"\x1b[2~", {0, 0x52}},
        {"\x1b[3~", {0, 0x53}},
        {"\x1b[4~", {0, 0x4F}},
        {"\x1b[5~", {0, 0x49}},
        {"\x1b[6~", {0, 0x51}},
        {"\x1b[7~", {0, 0x47}},
        {"\x1b[8~", {0, 0x4F}},
        {"\x1b[1;5A", {0, 0x48}},
        // Sequences with no DOS key.
        {"\x1b[9~", {}},
        {"\x1b[15~", {}},
        {"\x1b[Z", {}},
        {"", {}},
    };
    // The message leaves out a leading ESC, so that printing it does not send the terminal a live
    // sequence. For the empty input In[0] is the string's closing zero, which may be read.
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(KeyOfTerminalBytes(reinterpret_cast<const unsigned char*>(c.In.data()),
                                           static_cast<int>(c.In.size()))),
                  c.Out)
            << "bytes of \"" << c.In.substr(c.In[0] == 27 ? 1 : 0) << "\"";
}

// One read's bytes are no C string: nothing past them is looked at (each
// case in a buffer of exactly its size, so a sanitizer build sees a slip).
TEST(Keys, TerminalBytesAreReadOnlyWithinTheRead) {
    // Sequences cut off before their final "~": the last one must not pass for PgUp, and a run of
    // thirty digits must not lead past the end.
    for (const std::string& in : {std::string("\x1b[51"), "\x1b[" + std::string(30, '4'), std::string("\x1b[5")}) {
        std::vector<unsigned char> bytes(in.begin(), in.end());
        EXPECT_EQ(Bytes(KeyOfTerminalBytes(bytes.data(), static_cast<int>(bytes.size()))), std::vector<int>{})
            << in.substr(1);
    }
}

// The flag tells a curses key code from a character, as the two number ranges overlap. Characters
// go to code page 437: U+00E9 becomes 0x82, while U+4E00 has no place there and gives no key. F11
// and F12 do not continue the run of F1 to F10, which ends at 0x44.
TEST(Keys, CursesInput) {
    const struct {
        bool KeyCode;
        std::uint32_t In;
        std::vector<int> Out;
    } cases[] = {
        {false, 'x', {'x'}},
        {false, 13, {13}},
        {false, 127, {8}},
        {false, 0xE9, {0x82}},
        {false, 0x2554, {0xC9}},
        {false, 0x4E00, {}},
        {true, KEY_BACKSPACE, {8}},
        {true, KEY_ENTER, {13}},
        {true, KEY_UP, {0, 0x48}},
        {true, KEY_DOWN, {0, 0x50}},
        {true, KEY_LEFT, {0, 0x4B}},
        {true, KEY_RIGHT, {0, 0x4D}},
        {true, KEY_PPAGE, {0, 0x49}},
        {true, KEY_NPAGE, {0, 0x51}},
        {true, KEY_HOME, {0, 0x47}},
        {true, KEY_END, {0, 0x4F}},
        {true, KEY_IC, {0, 0x52}},
        {true, KEY_DC, {0, 0x53}},
        {true, KEY_A1, {0, 0x47}},
        {true, KEY_A3, {0, 0x49}},
        {true, KEY_C1, {0, 0x4F}},
        {true, KEY_C3, {0, 0x51}},
        {true, KEY_BTAB, {0, 0x0F}},
        {true, KEY_F(1), {0, 0x3B}},
        {true, KEY_F(10), {0, 0x44}},
        {true, KEY_F(11), {0, 0x85}},
        {true, KEY_F(12), {0, 0x86}},
        {true, KEY_MOUSE, {}},
        {true, KEY_F(13), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(KeyOfCursesInput(c.KeyCode, c.In)), c.Out) << c.KeyCode << " " << c.In;
}

// Names match by exact case, so "enter" is no key. "lt" stands for the "<" that would otherwise
// open a name. "Snap" asks for a dump and types nothing.
TEST(Keys, ScriptNames) {
    const struct {
        const char* In;
        std::vector<int> Out;
    } cases[] = {
        {"Enter", {13}},     {"LF", {10}},         {"Esc", {27}},       {"BS", {8}},
        {"Tab", {9}},        {"lt", {'<'}},        {"Up", {0, 0x48}},   {"Down", {0, 0x50}},
        {"Left", {0, 0x4B}}, {"Right", {0, 0x4D}}, {"PgUp", {0, 0x49}}, {"PgDn", {0, 0x51}},
        {"Home", {0, 0x47}}, {"End", {0, 0x4F}},   {"Ins", {0, 0x52}},  {"Del", {0, 0x53}},
        {"F1", {0, 0x3B}},   {"F5", {0, 0x3F}},    {"F10", {0, 0x44}},  {"F11", {}},
        {"enter", {}},       {"Char 65", {}},      {"Snap", {}},        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(KeyOfScriptName(c.In)), c.Out) << c.In;
}

}  // namespace
