// Masked line input.
#include "genie/masked.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "textui/keyboard.h"

namespace {
bool IsEditable(char t) { return t == '0' || t == 'A' || t == '|' || t == ' '; }

// What a fixed template character stands for in the text.
char FixedCharacter(char t) { return t == '_' ? ' ' : t; }

// Whether a position takes a typed character, and as what. A free position
// takes anything, the zero of a two-part key included.
bool Accepts(char t, char typed, char& taken) {
    char up = DosUpper(typed);
    switch (t) {
        case '0': taken = typed; return typed >= '0' && typed <= '9';
        case 'A': taken = up; return up >= 'A' && up <= 'Z';
        case '|': taken = up; return (up >= 'A' && up <= 'F') || (up >= '0' && up <= '9');
        default: taken = typed; return true;
    }
}

void MoveLeft() { GotoXY(WhereX() - 1, WhereY()); }
void MoveRight() { GotoXY(WhereX() + 1, WhereY()); }

// A typed character on the screen. The console acts on bell, line feed and
// carriage return instead of showing them, which would carry the cursor out
// of the field; a free position shows them as a blank.
void ShowTyped(char c) {
    bool control = c == 7 || c == 10 || c == 13;
    WriteText(std::string_view(control ? " " : &c, 1));
}
}  // namespace

void MaskedInput(Text& text, std::string_view templ, char fill) {
    text = Text();
    int column = WhereX();
    int row = WhereY();
    const int length = static_cast<int>(templ.size());

    for (char t : templ) {
        char shown = (t == '0' || t == 'A' || t == '|') ? fill : t == '_' ? ' ' : t;
        WriteText(std::string_view(&shown, 1));
    }

    int home = 0;
    while (home < length && !IsEditable(templ[home])) text += FixedCharacter(templ[home++]);
    GotoXY(column + home, row);

    for (;;) {
        auto key = static_cast<char>(ReadKey());
        if (static_cast<std::uint8_t>(key) == KeyBackspace) {
            if (text.Len() > home) {
                while (text.Len() > home && !IsEditable(templ[text.Len() - 1])) {
                    text.Assign(text.View().substr(0, text.Len() - 1));
                    MoveLeft();
                }
                text.Assign(text.View().substr(0, text.Len() - 1));
                MoveLeft();
                WriteText(std::string_view(&fill, 1));
                MoveLeft();
            } else {
                ShortBeep();
            }
        } else if (text.Len() < length) {
            char taken = 0;
            if (Accepts(templ[text.Len()], key, taken)) {
                ShowTyped(taken);
                text += taken;
            }
            while (text.Len() < length && !IsEditable(templ[text.Len()])) {
                text += FixedCharacter(templ[text.Len()]);
                MoveRight();
            }
        }
        auto k = static_cast<std::uint8_t>(key);
        if ((k == KeyEnter || k == KeyEscape) && text.Len() == length) return;
    }
}
