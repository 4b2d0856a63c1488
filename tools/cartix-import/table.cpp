// Cell widths of the import's table; see table.h. The widths are the C
// library's, read under a UTF-8 locale of this thread alone.
#include "table.h"

#include <locale.h>
#include <wchar.h>

#include <cstring>
#include <vector>

namespace {

// One decoded character: its byte offset, its byte length and its terminal cells. Entries follow
// one another without gaps, so the offset of one is also the end of the text before it, which
// FitCell relies on when it cuts.
struct Character {
    std::size_t At, Length, Width;
};

std::vector<Character> Characters(std::string_view utf8) {
    // Made once, on the first call, and kept for the life of the program. uselocale switches this
    // thread only, so the earlier locale has to be put back before returning.
    static const locale_t Utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t previous = Utf8 ? uselocale(Utf8) : static_cast<locale_t>(0);
    std::vector<Character> characters;
    mbstate_t state;
    std::memset(&state, 0, sizeof state);
    for (std::size_t i = 0; i < utf8.size();) {
        wchar_t wc = 0;
        // An invalid or cut-off sequence comes back as (size_t)-1 or -2, both far larger than the
        // bytes left, so one comparison catches them. A zero means a NUL character or no locale.
        std::size_t length = Utf8 ? mbrtowc(&wc, utf8.data() + i, utf8.size() - i, &state) : 0;
        int width = 1;
        if (length == 0 || length > utf8.size() - i) {
            // Without the locale, or at a stray byte: one cell for each
            // character's first byte.
            std::memset(&state, 0, sizeof state);
            // With the locale, a bad byte is stepped over alone, and the cleared state lets
            // decoding restart at the next one.
            length = 1;
            while (!Utf8 && i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80)
                ++length;
        } else {
            // wcwidth gives -1 for control characters, which are counted as one cell so the sum
            // never goes down.
            width = wcwidth(wc);
            if (width < 0) width = 1;
        }
        characters.push_back({i, length, static_cast<std::size_t>(width)});
        i += length;
    }
    if (Utf8) uselocale(previous);
    return characters;
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t cells = 0;
    for (const Character& c : Characters(utf8)) cells += c.Width;
    return cells;
}

// `width` is unsigned, so the subtraction of 3 needs the minimum from the header. With width 6,
// "ABCDEFGH" becomes "ABC...", or "...FGH" with `keepEnd`. Where a two-cell character does not fit
// the last free cell, a blank fills it.
std::string FitCell(std::string_view text, std::size_t width, bool keepEnd) {
    std::vector<Character> characters = Characters(text);
    std::size_t cells = 0;
    for (const Character& c : characters) cells += c.Width;
    if (cells <= width) return std::string(text) + std::string(width - cells, ' ');
    // Whole characters, as many as fit beside the "...".
    std::size_t kept = 0, from = 0, to = 0;
    if (keepEnd) {
        from = characters.size();
        while (from > 0 && kept + characters[from - 1].Width <= width - 3) kept += characters[--from].Width;
        std::size_t at = from < characters.size() ? characters[from].At : text.size();
        return "..." + std::string(text.substr(at)) + std::string(width - 3 - kept, ' ');
    }
    while (to < characters.size() && kept + characters[to].Width <= width - 3) kept += characters[to++].Width;
    std::size_t end = to < characters.size() ? characters[to].At : text.size();
    return std::string(text.substr(0, end)) + "..." + std::string(width - 3 - kept, ' ');
}
