// Fuzzes the emulator adapter's options: any bytes as X.CFG cut into words,
// or as command-line words (NUL-separated). Only values that pass their
// check reach the options, so mGBA's command line holds nothing but the
// adapter's own settings: each -C one key=value of a known key with a
// checked value, codes in the Game Genie forms, and the image last.
#include <cctype>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "support.h"

namespace {
bool IsColour(const std::string& s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
    return true;
}

bool IsUpperCode(const std::string& code) {
    for (char c : code)
        if (c >= 'a' && c <= 'z') return false;
    return IsGenieCode(code);
}

// A setting mGBA is given: a known key and a value the adapter made.
bool IsKnownSetting(const std::string& kv, const std::string& folder) {
    if (kv == "savegamePath=" + folder || kv == "cheatsPath=" + folder) return true;
    if (kv == "mute=0" || kv == "mute=1" || kv == "audioSync=0" || kv == "videoSync=0") return true;
    if (kv.rfind("volume=", 0) == 0) {
        int v = NumberIn(kv.substr(7), 0, 256);
        return v >= 0;
    }
    if (kv.rfind("gb.pal[", 0) == 0) {
        std::size_t close = kv.find("]=0x");
        return close != std::string::npos && NumberIn(kv.substr(7, close - 7), 0, 11) >= 0 &&
            IsColour(kv.substr(close + 4));
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cerr.rdbuf(nullptr);  // the warnings about options left out
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> words;
    if (data[0] & 1) {
        words = WordsOf(rest);
        for (const std::string& w : words) {
            Require(!w.empty(), "an empty word from X.CFG");
            for (char c : w) Require(!std::isspace(static_cast<unsigned char>(c)), "a blank inside a word of X.CFG");
        }
    } else {
        std::string word;
        for (char c : rest) {
            if (c != '\0') {
                word += c;
                continue;
            }
            words.push_back(word);
            word.clear();
        }
        words.push_back(word);
    }

    CartSettings o = ReadOptions(words);
    Require(o.Sound >= -1 && o.Sound <= 1, "-sound out of range");
    Require(o.Volume >= -1 && o.Volume <= 15, "-volume out of range");
    Require(o.Video >= -1 && o.Video <= 3, "-video out of range");
    Require(o.Verbose == -1 || o.Verbose == 0 || o.Verbose == 1 || o.Verbose == 2 || o.Verbose == 4 || o.Verbose == 8,
            "-verbose not a level");
    for (const std::string& code : o.Cheats) Require(IsUpperCode(code), "a code that is none: " + code);
    for (const auto* table : {&o.General, &o.Background, &o.Sprite, &o.Window})
        for (const std::string& colour : *table)
            Require(colour.empty() || IsColour(colour), "a colour that is none: " + colour);

    const std::string folder = "/tmp/emulator-mgba.X", rom = folder + "/cart.gb";
    std::vector<std::string> args = MgbaArguments(o, folder, rom);
    Require(!args.empty() && args.back() == rom, "the image is not mGBA's last argument");
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-C") {
            const std::string& setting = args[++i];
            Require(IsKnownSetting(setting, folder), "a setting the adapter does not make: " + setting);
        } else if (a == "-l") {
            int mask = NumberIn(args[++i], 0, 127);
            Require(mask == LogMaskOf(o.Verbose), "a log mask that is none");
        } else {
            Require(a == "-1" || a == "-2" || a == "-3" || a == "-4", "an argument the adapter does not make: " + a);
        }
    }
    // mGBA's codes file: each code under a comment line naming it.
    std::string text = CheatsText(o), line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        Require(line.rfind("# ", 0) == 0 ? IsUpperCode(line.substr(2)) : IsUpperCode(line),
                "a line of the codes file that is no code");
        line.clear();
    }
    Require(line.empty(), "the codes file does not end its last line");
    return 0;
}
