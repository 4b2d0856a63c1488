// The lines of the code files codes.dat and gamegeni.dat: where they end,
// the key stream that scrambles them, header lines that open a cart's
// section, and the code lines of gamegeni.dat. Cartix and cartix-codes share
// them: a file is readable only with the same line rule and key stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textui/text.h"

constexpr std::uint32_t KeySeed = 0x47454E49;
constexpr std::uint32_t KeyMultiplier = 134775813;
constexpr std::uint32_t KeyIncrement = 1;

// A linear congruential generator, started from the seed for every file.
struct KeyStream {
    std::uint32_t State = KeySeed;
};

void RestartKeyStream(KeyStream& keys);
// One step: the top seven bits of the new state with the high bit set.
std::uint8_t NextKeyByte(KeyStream& keys);
// Each character combined by exclusive-or with the next key byte, first
// character first; an empty line draws none. Its own inverse, so it
// scrambles a plain line as well.
std::string UnscrambleLine(KeyStream& keys, std::string_view stored);

// How the bytes of a code file make its lines, one byte at a time: a line
// ends at CR LF, and also at a lone LF or a lone CR, so files whose lines end
// the Unix way read the same; the end-of-file mark (Ctrl-Z) ends the file, as
// it does every DOS text file, so a stored line never holds it. A last line
// without a line end is a line too.
enum class CodeByte {
    Character,  // part of the line
    LineEnd,  // ends the line
    LineEndRest,  // the LF of a CR LF: belongs to the line end before it
    FileEnd,  // the end-of-file mark: neither it nor anything after it is read
};
struct CodeLineRule {
    bool AfterCarriageReturn = false;
};
CodeByte ClassifyCodeByte(CodeLineRule& rule, char byte);

// A header line begins with "><"; its title is the words after the first,
// each with one space behind it, trimmed on the right.
bool IsHeaderLine(std::string_view plain);
Text HeaderTitle(std::string_view header);

// A code line of gamegeni.dat: trimmed, its fourth character is "-". Its code
// is the text before the first space, its description the line from its
// twelfth character on.
bool IsCodeLine(std::string_view plain);
Text CodeOfLine(std::string_view line);
Text DescriptionOfLine(std::string_view line);
