// The word functions.
#include "textui/words.h"

Text CollapseSpaces(std::string_view s) {
    Text t;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == ' ' && i > 0 && s[i - 1] == ' ')) t += s[i];
    return t;
}

// Runs at the ends count too: " a b " has three and gives 4, and an empty text gives 1.
std::int16_t WordCount(std::string_view s) {
    std::int16_t runs = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == ' ' && (i == 0 || s[i - 1] != ' ')) ++runs;
    return static_cast<std::int16_t>(runs + 1);
}

Text NthWord(std::string_view s, int n) {
    int piece = 1;
    Text current;
    bool previousSplit = false;
    for (char c : s) {
        // A space right after a split joins the new piece and re-arms splitting: "a   b", with
        // three spaces, gives "a", " " and "b".
        if (c == ' ' && !previousSplit) {
            if (piece == n) return current;
            ++piece;
            current = Text();
            previousSplit = true;
        } else {
            current += c;
            previousSplit = false;
        }
    }
    return piece == n ? current : Text();
}
