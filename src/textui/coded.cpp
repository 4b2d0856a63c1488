// Writing texts that carry their colours: "|" and two characters select the
// colours for what follows; every other character is written as it stands.
#include "textui/coded.h"

#include "platform/console.h"
#include "textui/text.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void ApplyCode(char c, char d) {
    if (c == '1' && d >= '0' && d <= '5') {
        TextColour(10 + (d - '0'));
        return;
    }
    TextBackground(c == '0' ? 0 : 7);
    if (IsDigit(d)) TextColour(d - '0');
}
}  // namespace

void WriteCoded(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain runs go to the console in one piece.
        std::size_t bar = text.find('|', i);
        if (bar == std::string_view::npos) bar = text.size();
        if (bar > i) WriteText(text.substr(i, bar - i));
        if (bar >= text.size()) return;
        // A code cut short by the end of the text has no effect.
        if (bar + 2 >= text.size()) return;
        ApplyCode(text[bar + 1], text[bar + 2]);
        i = bar + 3;
    }
}

void WriteCodedLine(std::string_view text) {
    Text line(text);
    line += "\r\n";
    WriteCoded(line);
}
