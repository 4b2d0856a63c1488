// Fuzzes the decoding of terminal input into DOS keys: curses characters and
// key codes, and the raw bytes of a key read while the terminal is in the
// shell's modes. Each input is a DOS key (one character, or 0 and a scan
// code) or nothing.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/console_backend.h"
#include "support.h"

namespace {
void RequireOneKey(const char* what) {
    std::size_t n = Console.Keys.size();
    Require(n <= 2, std::string(what) + ": more than one key");
    if (n == 2) Require(Console.Keys[0] == 0 && Console.Keys[1] != 0, std::string(what) + ": a two-byte key that is no scan code");
    Console.Keys.clear();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Console.Keys.clear();
    if (data[0] & 1) {
        // Raw bytes as one read gives them (up to 32), in a buffer of
        // exactly that size so that reading past the read shows.
        std::size_t count = size - 1 < 32 ? size - 1 : 32;
        if (count == 0) return 0;
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[count]);
        std::memcpy(bytes.get(), data + 1, count);
        TypeRawKey(bytes.get(), static_cast<int>(count));
        RequireOneKey("raw key");
        return 0;
    }
    // Curses events: a status byte and a 32-bit code each.
    for (std::size_t i = 1; i + 5 <= size; i += 5) {
        int status = data[i] & 1 ? KEY_CODE_YES : OK;
        wint_t ch = static_cast<wint_t>(data[i + 1] | data[i + 2] << 8 | data[i + 3] << 16 | static_cast<std::uint32_t>(data[i + 4]) << 24);
        // Small codes are the ones curses gives; the rest are tried too.
        if (data[i] & 2) ch &= 0x1FF;
        TypeTerminalKey(status, ch);
        RequireOneKey("curses key");
    }
    return 0;
}
