// 8.3 stems for long names; see shortnames.h. What DOS allows in a name is
// the DOS view's rule, asked of one character at a time.
#include "shortnames.h"

#include <algorithm>

#include "files.h"
#include "platform/dos.h"

namespace {

// A character DOS allows in a name (the dot aside): a one-character name
// made of it is a valid DOS name.
bool AllowedInName(char c) { return c != '.' && ValidDosName(std::string(1, c)); }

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
            i += std::max<std::size_t>(1, Utf8SequenceLength(longName, i));
            continue;
        }
        ++i;
        if (c == ' ' || c == '.') continue;
        basis += AllowedInName(c) ? DosUpper(c) : '_';
    }
    return basis;
}

std::string ShortStem(std::string_view longName, const std::set<std::string>& taken) {
    if (IsShortStem(longName)) {
        std::string stem;
        for (char c : longName) stem += DosUpper(c);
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
