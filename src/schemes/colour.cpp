// Colour entry for the schemes: the box of named colours, typed hex or RGB
// values, and the hex digits of a byte.
#include "schemes/colour.h"

#include <string>

#include "platform/console.h"
#include "platform/keys.h"
#include "textui/keyboard.h"

const std::array<NamedColour, ColourNameCount> ColourNames = {{
    {"Default", ""},
    {"Black", "000000"},
    {"Red", "FF0000"},
    {"White", "FFFFFF"},
    {"Green", "00FF00"},
    {"Blue", "0000FF"},
    {"Magenta", "FF00FF"},
    {"Cyan", "00FFFF"},
    {"Yellow", "FFFF00"},
    {"Aquamarine", "70DB93"},
    {"Brass", "B5A642"},
    {"Cadet Blue", "5F9F9F"},
    {"Copper", "B87333"},
    {"Dark Green", "2F4F2F"},
    {"Dark Orchid", "9932CC"},
    {"Dark Purple", "871F78"},
    {"Dark Wood", "855E42"},
    {"Dim Grey", "545454"},
    {"Firebrick", "8E2323"},
    {"Flesh", "F5CCB0"},
    {"Forest Green", "238E23"},
    {"Gold", "CC7F32"},
    {"Goldenrod", "DBDB70"},
    {"Grey", "C0C0C0"},
    {"Green Copper", "527D75"},
    {"Khaki", "9F9F5F"},
    {"Maroon", "8E236B"},
    {"Midnight Blue", "2F2F4F"},
    {"New Tan", "EBC79E"},
    {"Old Gold", "CFB53B"},
    {"Orange", "FF8000"},
    {"Orchid", "DB70DB"},
    {"Quartz", "D9D9F2"},
    {"Rich Blue", "5959AB"},
    {"Scarlet", "8C1717"},
    {"Sea Green", "238E6B"},
    {"Semi-Sweet Chocolate", "6B4226"},
    {"Sienna", "8E6B23"},
    {"Slate Blue", "007FFF"},
    {"Spring Green", "00FF7F"},
    {"Steel Blue", "236B8E"},
    {"Summer Sky", "38B0DE"},
    {"Tan", "DB9370"},
    {"Turquoise", "ADEAEA"},
    {"Very Dark Brown", "592924"},
    {"Violet", "4F2F4F"},
    {"Violet Red", "CC3299"},
    {"Yellow Green", "99CC32"},
    {"Make your own", ""},
}};

namespace {
// The box's five lines; the cursor ends on the line below them.
constexpr int BoxLines = 5;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool IsValidHex(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!IsHexDigit(c)) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole number read from the keyboard: blanks and empty lines before it
// are skipped, it ends at the next blank or at the line's end, and the rest
// of its line is dropped. False when the word is no whole number.
bool ReadWholeNumber(long& value) {
    std::string line;
    std::size_t start = 0;
    for (;;) {
        line = ReadLine();
        while (start < line.size() && IsBlank(line[start])) ++start;
        if (start < line.size()) break;
        start = 0;
    }
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    std::string_view word(line.data() + start, end - start);

    bool negative = false;
    if (word.front() == '+' || word.front() == '-') {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        // Anything this large is out of every range asked for; stop growing.
        if (value < 100000) value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

std::uint8_t ReadComponent(const char* prompt) {
    for (;;) {
        WriteText(prompt);
        long value = 0;
        if (ReadWholeNumber(value) && value >= 0 && value <= 255) return static_cast<std::uint8_t>(value);
        WriteTextLine("Invalid value");
    }
}

void DrawColourBox(std::string_view slotName, int entry) {
    WriteTextLine("Choose a color for " + Text(slotName));
    WriteTextLine("Up/Down/Enter");
    WriteTextLine("/=====================\\");
    WriteTextLine("|" + PadRight(ColourNames[entry - 1].Name, 20) + "|");
    WriteTextLine("\\=====================/");
}
}  // namespace

ColourValue ChooseColour(std::string_view slotName, std::string_view defaultValue) {
    int x = WhereX();
    int y = WhereY();
    // At the foot of the screen the box would scroll it on every redraw and
    // leave copies of itself behind: the screen is scrolled once beforehand,
    // so that each redraw lands on the same rows.
    int overflow = y + BoxLines - ScreenRows;
    if (overflow > 0) {
        GotoXY(1, ScreenRows);
        for (int i = 0; i < overflow; ++i) WriteText("\r\n");
        y -= overflow;
    }

    int entry = 1;
    std::uint8_t key;
    do {
        GotoXY(x, y);
        DrawColourBox(slotName, entry);
        // An extended key arrives as 0 and its scan code: the second part
        // is the one that counts.
        key = ReadKey();
        if (KeyPressed()) key = ReadKey();
        // The arrows' scan codes are also the codes of "H" and "P", so those
        // letters step as well.
        if (key == ScanUp && entry > 1) --entry;
        else if (key == ScanDown && entry < ColourNameCount) ++entry;
    } while (!IsEnterKey(key));

    if (entry == 1) {
        Text upper = UpperCase(defaultValue);
        if (upper == "WHITE") return "FFFFFF";
        if (upper == "BLACK") return "000000";
        return ColourValue(defaultValue);
    }
    if (entry == ColourNameCount) return EnterColourValue();
    return ColourValue(ColourNames[entry - 1].Value);
}

ColourValue EnterColourValue() {
    WriteTextLine("1) Enter hex value");
    WriteTextLine("2) Enter RGB values");
    std::uint8_t key;
    for (;;) {
        // An extended key's scan code is never a choice.
        key = ReadWholeKey();
        if (key == '1' || key == '2') break;
    }

    if (key == '1') {
        for (;;) {
            WriteText("Enter hex value - ");
            std::string typed = ReadLine();
            if (IsValidHex(typed)) return ColourValue(typed);
            WriteTextLine("Invalid hex value");
        }
    }
    std::uint8_t red = ReadComponent("Enter Red value (0-255) - ");
    std::uint8_t green = ReadComponent("Enter Green value (0-255) - ");
    std::uint8_t blue = ReadComponent("Enter Blue value (0-255) - ");
    return ColourValue(ByteHex(red) + ByteHex(green) + ByteHex(blue));
}

CountedString<2> ByteHex(std::uint8_t b) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    const char pair[2] = {Digits[b >> 4], Digits[b & 0x0F]};
    return CountedString<2>(std::string_view(pair, 2));
}
