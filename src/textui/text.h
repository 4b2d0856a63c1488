// Counted strings and the text operations every part of Cartix shares.
//
// A counted string holds up to N single-byte characters (code page 437).
// Appending beyond N cuts the text at N, as every "up to N characters" field
// of the program demands. Concatenation yields a Text (up to 255 characters);
// assigning it to a smaller field cuts it to that field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
    std::uint8_t Length = 0;
    char Chars[N] = {};

    CountedString() = default;
    CountedString(std::string_view s) { Assign(s); }
    CountedString(const char* s) { Assign(std::string_view(s)); }
    CountedString(const std::string& s) { Assign(std::string_view(s)); }
    template <std::size_t M>
    CountedString(const CountedString<M>& other) {
        Assign(other.View());
    }

    void Assign(std::string_view s) {
        Length = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
        if (Length) std::memcpy(Chars, s.data(), Length);
    }
    std::string_view View() const { return std::string_view(Chars, Length); }
    std::string Str() const { return std::string(Chars, Length); }
    operator std::string_view() const { return View(); }
    int Len() const { return Length; }
    bool Empty() const { return Length == 0; }
    // 1-based character access, as the program's texts count characters.
    char At(int i) const { return (i >= 1 && i <= Length) ? Chars[i - 1] : '\0'; }

    CountedString& operator+=(std::string_view s) {
        std::size_t room = N - Length;
        std::size_t n = s.size() < room ? s.size() : room;
        if (n) std::memcpy(Chars + Length, s.data(), n);
        Length = static_cast<std::uint8_t>(Length + n);
        return *this;
    }
    CountedString& operator+=(char c) { return *this += std::string_view(&c, 1); }

    friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
};

using Text = CountedString<255>;

template <std::size_t N>
Text operator+(const CountedString<N>& a, std::string_view b) {
    Text t(a.View());
    t += b;
    return t;
}
template <std::size_t N>
Text operator+(std::string_view a, const CountedString<N>& b) {
    Text t(a);
    t += b.View();
    return t;
}
template <std::size_t N, std::size_t M>
Text operator+(const CountedString<N>& a, const CountedString<M>& b) {
    Text t(a.View());
    t += b.View();
    return t;
}
template <std::size_t N>
Text operator+(const CountedString<N>& a, const char* b) {
    return a + std::string_view(b);
}
template <std::size_t N>
Text operator+(const char* a, const CountedString<N>& b) {
    return std::string_view(a) + b;
}
template <std::size_t N>
Text operator+(const CountedString<N>& a, char c) {
    Text t(a.View());
    t += c;
    return t;
}
template <std::size_t N>
Text operator+(char c, const CountedString<N>& b) {
    Text t(std::string_view(&c, 1));
    t += b.View();
    return t;
}
template <std::size_t N, std::size_t M>
bool operator==(const CountedString<N>& a, const CountedString<M>& b) {
    return a.View() == b.View();
}

// A counted-string field of a stored record (cartix.cfg, vgbskeme.dat): a
// length byte at `offset`, then N character bytes. All N bytes are taken
// and given, so a record read and written again keeps the bytes past a
// text's length as they were; a text made anew holds zero bytes there. A
// length byte larger than N reads only as far as the field.
template <std::size_t N>
CountedString<N> ReadCountedField(const std::uint8_t* bytes, std::size_t offset) {
    CountedString<N> text;
    text.Length = static_cast<std::uint8_t>(bytes[offset] < N ? bytes[offset] : N);
    std::memcpy(text.Chars, bytes + offset + 1, N);
    return text;
}
template <std::size_t N>
void WriteCountedField(std::uint8_t* bytes, std::size_t offset, const CountedString<N>& text) {
    bytes[offset] = text.Length;
    std::memcpy(bytes + offset + 1, text.Chars, N);
}

// The text without its leading blanks and NUL characters.
Text TrimLeft(std::string_view s);
// The text without its trailing blanks and NUL characters.
Text TrimRight(std::string_view s);
// TrimRight, then TrimLeft.
Text TrimBoth(std::string_view s);
// "a" to "z" become "A" to "Z"; every other byte stays.
Text UpperCase(std::string_view s);
// A 16-bit signed value: leading blanks skipped, then an optional sign and
// decimal digits, or "$" and hexadecimal digits, must fill the rest; any other
// text gives 0.
std::int16_t TextToNumber(std::string_view s);
// Decimal text of a 32-bit signed number, minus sign when negative, no blanks.
Text NumberToText(std::int32_t n);
// n copies of c; empty when n is 0 or less.
Text RepeatChar(char c, int n);
// n blanks; empty when n is 0 or less.
Text Blanks(int n);
// The first n characters.
Text LeftPart(std::string_view s, int n);
// The last n characters; the whole text when n exceeds its length.
Text RightPart(std::string_view s, int n);
// The text followed by blanks up to n characters (unchanged when longer).
Text PadRight(std::string_view s, int n);
// Blanks in front of the text up to n characters (unchanged when longer).
Text PadLeft(std::string_view s, int n);
