// Names and text as DOS reads them: upper-casing, splitting at a separator,
// the characters DOS refuses in a name, cutting a name to 8.3, and the
// device names.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

namespace {

// What DOS refuses in a name besides control characters, blank and DEL.
constexpr std::string_view ForbiddenNameCharacters = "\"*+,/:;<=>?[]|\\";

}  // namespace

char DosUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool DosSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (DosUpper(a[i]) != DosUpper(b[i])) return false;
    return true;
}

std::string DosUpper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = DosUpper(c);
    return u;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = text.find(separator, i);
        if (j == std::string_view::npos) {
            pieces.push_back(text.substr(i));
            return pieces;
        }
        pieces.push_back(text.substr(i, j - i));
        i = j + 1;
    }
}

bool ForbiddenInName(unsigned char c) {
    return c < 0x20 || c == ' ' || c == 0x7F ||
        ForbiddenNameCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}

bool CutName(std::string_view raw, std::string& cut) {
    std::size_t dot = raw.find('.');
    std::string_view base = raw.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : raw.substr(dot + 1);
    if (base.empty()) return false;
    for (std::string_view part : {base, ext})
        for (unsigned char c : part)
            if (c == '.' || ForbiddenInName(c)) return false;
    cut = base.substr(0, 8);
    if (!ext.empty()) {
        cut += '.';
        cut += ext.substr(0, 3);
    }
    return true;
}

std::string DeviceOf(std::string_view name) {
    std::string base = DosUpper(name.substr(0, name.find('.')));
    for (const char* device : {"NUL", "CON", "PRN", "AUX", "CLOCK$"})
        if (base == device) return base;
    bool numbered = base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
    if (numbered && base[3] >= '1' && base[3] <= '9') return base;
    return "";
}

bool ValidDosName(const std::string& name) {
    // A host entry named like a device could never be reached on DOS: the
    // device answers instead. Such entries are invisible.
    std::string cut;
    return CutName(name, cut) && cut == name && DeviceOf(name).empty();
}

bool DosDeviceName(const std::string& name) { return !DeviceOf(name).empty(); }
