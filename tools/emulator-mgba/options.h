// The emulator's options, from its command line or from X.CFG: read and
// checked word by word, and mapped onto mGBA's command line and codes.
#pragma once

#include <array>
#include <string>
#include <vector>

// What the options ask of the run; -1 and empty mean "not given".
struct CartSettings {
    int Sound = -1, Volume = -1, Video = -1, Verbose = -1;
    bool NoDelay = false;
    std::vector<std::string> Cheats;
    std::array<std::string, 4> General, Background, Sprite, Window;  // RRGGBB
};

std::string LowerAscii(std::string s);
std::string UpperAscii(std::string s);
bool IsHexDigits(const std::string& s, std::size_t from, std::size_t count);
// A plain decimal number within [low, high], else -1.
int NumberIn(const std::string& text, int low, int high);
// A Game Genie code in the form ABC-DEF-GHI or ABC-DEF.
bool IsGenieCode(const std::string& code);
// Reads the option vocabulary from a run of words; what cannot be used is
// named on standard error and left out, so mGBA never sees a bad value.
CartSettings ReadOptions(const std::vector<std::string>& words);
// mGBA's Game Boy palette gb.pal[0..11]; empty entries are not set.
std::array<std::string, 12> PaletteOf(const CartSettings& o);
// The -verbose levels as mGBA log masks.
int LogMaskOf(int verbose);
// mGBA's command line, after the program name, for the cart copied to
// `folder` as `rom`. Each setting is one argument; nothing passes through a
// shell. The codes go in the cheats file beside the image (CheatsText).
std::vector<std::string> MgbaArguments(const CartSettings& o, const std::string& folder, const std::string& rom);
// mGBA's cheats file, which it loads by itself from beside the image as
// the image's stem with .cheats: one enabled set per code, named by the code.
std::string CheatsText(const CartSettings& o);
// The blank-separated words of a settings file.
std::vector<std::string> WordsOf(const std::string& text);
