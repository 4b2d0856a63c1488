// The option vocabulary of the emulator's command line and X.CFG, checked
// and mapped onto mGBA's settings; see options.h.
#include "options.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsHexDigits(const std::string& s, std::size_t from, std::size_t count) {
    if (from + count > s.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A plain decimal number within [low, high], else -1.
int NumberIn(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 6) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    int n = std::atoi(text.c_str());
    return n >= low && n <= high ? n : -1;
}

// A Game Genie code in the form ABC-DEF-GHI or ABC-DEF, upper-cased.
bool IsGenieCode(const std::string& code) {
    bool shortForm = code.size() == 7 && IsHexDigits(code, 0, 3) && code[3] == '-' && IsHexDigits(code, 4, 3);
    bool longForm = code.size() == 11 && IsHexDigits(code, 0, 3) && code[3] == '-' && IsHexDigits(code, 4, 3) &&
        code[7] == '-' && IsHexDigits(code, 8, 3);
    return shortForm || longForm;
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

namespace {
// The colour options' table: -c, -bc, -sc, -wc followed by one digit.
std::string* ColourSlot(CartSettings& o, const std::string& name) {
    for (auto [prefix, table] : {std::pair{"-c", &o.General}, std::pair{"-bc", &o.Background},
                                 std::pair{"-sc", &o.Sprite}, std::pair{"-wc", &o.Window}}) {
        std::string p = prefix;
        if (name.size() == p.size() + 1 && name.compare(0, p.size(), p) == 0 && name.back() >= '0' &&
            name.back() <= '3')
            return &(*table)[name.back() - '0'];
    }
    return nullptr;
}
}  // namespace

// Reads the option vocabulary from a run of words; what cannot be used is
// named on standard error and left out, so mGBA never sees a bad value.
CartSettings ReadOptions(const std::vector<std::string>& words) {
    CartSettings o;
    auto warn = [](const std::string& what) { std::cerr << "emulator-mgba: ignoring " << what << "\n"; };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string name = LowerAscii(words[i]);
        if (name == "-nodelay") {
            o.NoDelay = true;
            continue;
        }
        bool known = name == "-sound" || name == "-volume" || name == "-video" || name == "-verbose" ||
            name == "-cheat" || name == "-stereo" || name == "-vperiod" || ColourSlot(o, name);
        if (!known) {
            warn("unknown option " + words[i]);
            continue;
        }
        // The next word is this option's value unless it is an option
        // itself (a negative number is a value).
        if (i + 1 == words.size() ||
            (words[i + 1].size() > 1 && words[i + 1][0] == '-' &&
             std::isalpha(static_cast<unsigned char>(words[i + 1][1])))) {
            warn(words[i] + " without a value");
            continue;
        }
        const std::string& option = words[i];
        const std::string& value = words[++i];
        bool good = true;
        if (name == "-sound") {
            good = (o.Sound = NumberIn(value, 0, 1)) >= 0;
        } else if (name == "-volume") {
            good = (o.Volume = NumberIn(value, 0, 15)) >= 0;
        } else if (name == "-video") {
            good = (o.Video = NumberIn(value, 0, 3)) >= 0;
        } else if (name == "-verbose") {
            int v = NumberIn(value, 0, 8);
            good = v == 0 || v == 1 || v == 2 || v == 4 || v == 8;
            o.Verbose = good ? v : -1;
        } else if (name == "-cheat") {
            good = IsGenieCode(value);
            if (good) o.Cheats.push_back(UpperAscii(value));
        } else if (std::string* slot = ColourSlot(o, name)) {
            good = IsHexDigits(value, 0, 6) && value.size() == 6;
            if (good) *slot = UpperAscii(value);
        }
        // -stereo and -vperiod have no mGBA counterpart.
        if (!good) warn(option + " " + value);
    }
    return o;
}

// mGBA's Game Boy palette, gb.pal[0..11]: background and window, then the
// two sprite palettes. The general colours set all three; the background and
// sprite colours then set their own; the window colours stand for the
// background only when no background colour is given. Empty: not set.
std::array<std::string, 12> PaletteOf(const CartSettings& o) {
    std::array<std::string, 12> pal;
    bool anyBackground = false;
    for (int i = 0; i < 4; ++i) {
        if (!o.General[i].empty()) pal[i] = pal[4 + i] = pal[8 + i] = o.General[i];
        anyBackground = anyBackground || !o.Background[i].empty();
    }
    for (int i = 0; i < 4; ++i) {
        if (!o.Background[i].empty()) pal[i] = o.Background[i];
        if (!o.Sprite[i].empty()) pal[4 + i] = pal[8 + i] = o.Sprite[i];
        if (!anyBackground && !o.Window[i].empty()) pal[i] = o.Window[i];
    }
    return pal;
}

// The -verbose levels as mGBA log masks (1 fatal, 2 error, 4 warning,
// 8 info, 16 debug, 32 stub, 64 game error).
int LogMaskOf(int verbose) {
    switch (verbose) {
        case 0: return 0x03;
        case 1: return 0x07;
        case 2: return 0x0F;
        case 4: return 0x4F;
        default: return 0x7F;
    }
}

// mGBA's command line, after the program name, for the cart copied to
// `folder`. Each setting is one argument; nothing passes through a shell.
// The codes are not on it: mGBA 0.10 frees the set it loads with -c twice
// at its end and aborts, so they go in the cheats file it reads by itself.
std::vector<std::string> MgbaArguments(const CartSettings& o, const std::string& folder, const std::string& rom) {
    // Saves and codes stay in the private folder whatever the user's own
    // mGBA configuration says.
    std::vector<std::string> a = {"-C", "savegamePath=" + folder, "-C", "cheatsPath=" + folder};
    auto set = [&a](const std::string& kv) { a.insert(a.end(), {"-C", kv}); };
    if (o.Sound >= 0) set(o.Sound == 0 ? "mute=1" : "mute=0");
    if (o.Volume >= 0) set("volume=" + std::to_string((o.Volume * 256 + 7) / 15));
    if (o.Video >= 0) a.push_back("-" + std::to_string(o.Video + 1));
    if (o.Verbose >= 0) a.insert(a.end(), {"-l", std::to_string(LogMaskOf(o.Verbose))});
    if (o.NoDelay) {
        set("audioSync=0");
        set("videoSync=0");
    }
    std::array<std::string, 12> pal = PaletteOf(o);
    for (int i = 0; i < 12; ++i)
        if (!pal[i].empty()) set("gb.pal[" + std::to_string(i) + "]=0x" + pal[i]);
    a.push_back(rom);
    return a;
}

// mGBA's cheats file: one enabled set per code, named by the code.
std::string CheatsText(const CartSettings& o) {
    std::string text;
    for (const std::string& code : o.Cheats) text += "# " + code + "\n" + code + "\n";
    return text;
}

std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}
