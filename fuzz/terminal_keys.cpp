// Fuzzes the decoding of terminal input into DOS keys: curses characters and
// key codes, and the raw bytes of a key read while the terminal is in the
// shell's modes. Each input is a DOS key (one character, or 0 and a scan
// code) or nothing.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/keys.h"
#include "support.h"

namespace {
void RequireOneKey(const DosKey& key, const char* what) {
    Require(key.Count >= 0 && key.Count <= 2, std::string(what) + ": more than one key");
    if (key.Count == 2)
        Require(key.Bytes[0] == 0 && key.Bytes[1] != 0, std::string(what) + ": a two-byte key that is no scan code");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        // Raw bytes as one read gives them (up to 32), in a buffer of
        // exactly that size so that reading past the read shows.
        std::size_t count = size - 1 < 32 ? size - 1 : 32;
        if (count == 0) return 0;
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[count]);
        std::memcpy(bytes.get(), data + 1, count);
        RequireOneKey(KeyOfTerminalBytes(bytes.get(), static_cast<int>(count)), "raw key");
        return 0;
    }
    // Curses events: a kind byte and a 32-bit code each.
    for (std::size_t i = 1; i + 5 <= size; i += 5) {
        std::uint32_t code =
            data[i + 1] | data[i + 2] << 8 | data[i + 3] << 16 | static_cast<std::uint32_t>(data[i + 4]) << 24;
        // Small codes are the ones curses gives; the rest are tried too.
        if (data[i] & 2) code &= 0x1FF;
        RequireOneKey(KeyOfCursesInput(data[i] & 1, code), "curses key");
    }
    return 0;
}
