// The shared text operations on counted strings.
#include "textui/text.h"

namespace {
bool IsTrimmed(char c) { return c == ' ' || c == '\0'; }
}  // namespace

Text TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i])) ++i;
    return Text(s.substr(i));
}

Text TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1])) --n;
    return Text(s.substr(0, n));
}

// The temporary from TrimRight lives until the full expression ends, so TrimLeft can still read it
// through the view.
Text TrimBoth(std::string_view s) { return TrimLeft(TrimRight(s)); }

Text UpperCase(std::string_view s) {
    Text t(s);
    for (int i = 0; i < t.Length; ++i)
        if (t.Chars[i] >= 'a' && t.Chars[i] <= 'z') t.Chars[i] = static_cast<char>(t.Chars[i] - 'a' + 'A');
    return t;
}

std::int16_t TextToNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    // Takes at most one sign and steps past it, so "-$10" gives -16 and "--5" gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    }
    // No digits are left, as in "", "-" or "$".
    if (i >= s.size()) return 0;
    long value = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return 0;
        // After an overflow the value stops growing, which keeps it within a long, but the loop
        // still checks the remaining characters: "99999" gives 32767 while "99999x" gives 0.
        if (!overflow) value = value * (hex ? 16 : 10) + digit;
        // Decimal allows 32768 because the sign is applied later: "-32768" is in range, and a
        // positive 32768 is cut to 32767 at the end.
        if (value > (hex ? 0xFFFF : 32768)) overflow = true;
    }
    // A number too large for 16 bits is held at the nearest end of the range,
    // so callers that check a range ask again instead of taking 0.
    if (overflow) return negative ? INT16_MIN : INT16_MAX;
    // Hexadecimal texts may spell the whole 16-bit pattern ($FFFF is -1).
    if (hex) {
        std::uint16_t bits = static_cast<std::uint16_t>(value);
        // Negation wraps modulo 65536, so "-$1" becomes $FFFF, which reads as -1.
        if (negative) bits = static_cast<std::uint16_t>(-bits);
        return static_cast<std::int16_t>(bits);
    }
    if (negative) value = -value;
    if (value > INT16_MAX) return INT16_MAX;
    return static_cast<std::int16_t>(value);
}

Text NumberToText(std::int32_t n) { return Text(std::to_string(n)); }

Text RepeatChar(char c, int n) {
    Text t;
    // Stopping at 255, the capacity of a Text, spares a large n useless rounds.
    for (int i = 0; i < n && t.Length < 255; ++i) t += c;
    return t;
}

Text Blanks(int n) { return RepeatChar(' ', n); }

Text LeftPart(std::string_view s, int n) {
    if (n <= 0) return Text();
    return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Text RightPart(std::string_view s, int n) {
    if (n <= 0) return Text();
    if (static_cast<std::size_t>(n) >= s.size()) return Text(s);
    return Text(s.substr(s.size() - static_cast<std::size_t>(n)));
}

// A text of n or more characters makes the count zero or negative, for which Blanks is empty.
Text PadRight(std::string_view s, int n) { return Text(s) + Blanks(n - static_cast<int>(s.size())); }

Text PadLeft(std::string_view s, int n) { return Blanks(n - static_cast<int>(s.size())) + Text(s); }
