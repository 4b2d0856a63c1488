// The terminal's keys as DOS keys: curses characters and key codes in, the
// bytes the keyboard buffer receives out.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

std::string Typed(int status, wint_t ch) {
    Console.Keys.clear();
    TypeTerminalKey(status, ch);
    std::string keys(Console.Keys.begin(), Console.Keys.end());
    Console.Keys.clear();
    return keys;
}

TEST(TerminalKeys, CursesKeysGiveDosKeys) {
    const struct {
        int Status;
        wint_t Ch;
        std::string Keys;
    } Cases[] = {
        {OK, 'a', "a"},
        {OK, 13, "\r"},
        {OK, 127, "\b"},  // DEL where the terminal's Backspace sends it
        {OK, 0xE9, "\x82"},          // é, in code page 437
        {OK, 0x2591, "\xb0"},        // ░
        {OK, 0x4E2D, ""},            // no such key on a PC keyboard
        {KEY_CODE_YES, KEY_BACKSPACE, "\b"},
        {KEY_CODE_YES, KEY_ENTER, "\r"},
        {KEY_CODE_YES, KEY_F(1), std::string("\0\x3b", 2)},
        {KEY_CODE_YES, KEY_F(10), std::string("\0\x44", 2)},
        {KEY_CODE_YES, KEY_F(11), std::string("\0\x85", 2)},
        {KEY_CODE_YES, KEY_F(12), std::string("\0\x86", 2)},
        {KEY_CODE_YES, KEY_BTAB, std::string("\0\x0f", 2)},
        {KEY_CODE_YES, KEY_A1, std::string("\0\x47", 2)},
        {KEY_CODE_YES, KEY_C3, std::string("\0\x51", 2)},
        {KEY_CODE_YES, KEY_B2, ""},
        {KEY_CODE_YES, KEY_F(13), ""},
    };
    for (const auto& c : Cases) EXPECT_EQ(Typed(c.Status, c.Ch), c.Keys) << c.Status << " " << c.Ch;
}

}  // namespace
