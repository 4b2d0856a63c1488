// 8.3 stems for long names; see shortnames.h. What DOS allows in a name is
// the DOS view's rule, asked of one character at a time.
#include "shortnames.h"

#include <algorithm>

#include "platform/dos.h"

namespace {
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A character DOS allows in a name (the dot aside): a one-character name
// made of it is a valid DOS name.
bool AllowedInName(char c) { return c != '.' && ValidDosName(std::string(1, c)); }

// The length of the well-formed UTF-8 sequence at `s[i]` (a byte of 0x80 or
// more), or 0 when the bytes there are none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (lead > 0xF4 || length == 0 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    unsigned char second = static_cast<unsigned char>(s[i + 1]);
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}
}  // namespace

bool IsShortStem(std::string_view name) {
    if (name.empty() || name.size() > 8) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80 || !AllowedInName(c)) return false;
    return !DosDeviceName(std::string(name));
}

std::string ShortNameBasis(std::string_view longName) {
    std::string basis;
    for (std::size_t i = 0; i < longName.size();) {
        char c = longName[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            basis += '_';
            i += std::max<std::size_t>(1, Utf8Length(longName, i));
            continue;
        }
        ++i;
        if (c == ' ' || c == '.') continue;
        basis += AllowedInName(c) ? UpperAscii(c) : '_';
    }
    return basis;
}

std::string ShortStem(std::string_view longName, const std::set<std::string>& taken) {
    if (IsShortStem(longName)) {
        std::string stem;
        for (char c : longName) stem += UpperAscii(c);
        if (!taken.count(stem)) return stem;
    }
    std::string basis = ShortNameBasis(longName);
    // A name of nothing but blanks and dots still gets a readable stem.
    if (basis.empty()) basis = "CART";
    for (int n = 1; n <= 9999999; ++n) {
        std::string tail = "~" + std::to_string(n);
        std::string stem = basis.substr(0, std::min<std::size_t>(6, 8 - tail.size())) + tail;
        if (!taken.count(stem)) return stem;
    }
    return "";
}
