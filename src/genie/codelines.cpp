// The code files' lines: their ends, the key stream, header lines and code
// lines.
#include "genie/codelines.h"

#include "textui/words.h"

namespace {
// Finds line ends byte by byte, unscrambles whole lines and takes them apart; one key stream runs
// on across lines, so they must be unscrambled in file order, none skipped.
constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfFileMark = 26;
}  // namespace

CodeByte ClassifyCodeByte(CodeLineRule& rule, char byte) {
    if (byte == EndOfFileMark) return CodeByte::FileEnd;
    bool afterCarriageReturn = rule.AfterCarriageReturn;
    // Set by a CR and cleared by any other byte that gets here, so CR LF ends one line but CR CR
    // ends two.
    rule.AfterCarriageReturn = byte == CarriageReturn;
    if (byte == LineFeed) return afterCarriageReturn ? CodeByte::LineEndRest : CodeByte::LineEnd;
    return byte == CarriageReturn ? CodeByte::LineEnd : CodeByte::Character;
}

void RestartKeyStream(KeyStream& keys) { keys.State = KeySeed; }

std::uint8_t NextKeyByte(KeyStream& keys) {
    keys.State = keys.State * KeyMultiplier + KeyIncrement;  // modulo 2^32 by unsigned wrap-around
    // The high bit lifts scrambled ASCII to 128 or above, so it can't be stored as CR, LF or
    // Ctrl-Z.
    return static_cast<std::uint8_t>(0x80 | (keys.State >> 25));
}

std::string UnscrambleLine(KeyStream& keys, std::string_view stored) {
    std::string plain(stored);
    for (char& c : plain) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ NextKeyByte(keys));
    return plain;
}

bool IsHeaderLine(std::string_view plain) { return plain.substr(0, 2) == "><"; }

Text HeaderTitle(std::string_view header) {
    Text title;
    int words = WordCount(header);
    for (int w = 2; w <= words; ++w) title += NthWord(header, w) + " ";
    return TrimRight(title);
}

bool IsCodeLine(std::string_view plain) { return TrimBoth(plain).At(4) == '-'; }

Text CodeOfLine(std::string_view line) { return NthWord(line, 1); }

// A code such as 012-345-678 fills the first 11 characters; a line no longer than that has no
// description.
Text DescriptionOfLine(std::string_view line) { return line.size() > 11 ? Text(line.substr(11)) : Text(); }
