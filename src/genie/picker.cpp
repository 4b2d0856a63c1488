// The code picker and the typed entry of Game Genie codes.
#include "genie/picker.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "control/progress.h"
#include "genie/codefiles.h"
#include "genie/codelines.h"
#include "genie/masked.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "textui/coded.h"
#include "textui/words.h"

namespace {
constexpr std::string_view CodeTemplate = "|||-|||-|||";
constexpr char CodeFill = static_cast<char>(249);
constexpr std::string_view PickHeading = "|09 \xB3 |15 Genie Code   |09\xB3  |15 Description ";

// As much of `text` as fits on the cursor's line. The bottom line keeps its
// last cell free: writing there would scroll the whole screen.
void WriteOnLine(std::string_view text) {
    int last = WhereY() < ScreenRows ? ScreenColumns : ScreenColumns - 1;
    int room = std::max(0, last - WhereX() + 1);
    WriteText(text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(room))));
}

void ClearOnBlack() {
    TextBackground(0);
    ClearScreen();
}

// Space on the "User" row: a typed code and what it does, selected, after
// every row there is.
void AddTypedCode(GeniePick& pick) {
    if (pick.RowCount >= PickRows) {
        ShortBeep();
        return;
    }
    GeniePickEntry& row = pick.Rows[pick.RowCount++];
    row.Selected = true;
    ClearOnBlack();
    TextColour(15);
    WriteTextLine("Please enter a code that you would wish to use for this session.");
    WriteTextLine("Note, if this code isn't in my predefined, please send it to me");
    WriteTextLine("so that I may add it for everyone else.");
    TextColour(7);
    MaskedInput(row.Code, CodeTemplate, CodeFill);
    WriteTextLine("");
    FlushKeyboard();
    WriteText("What does this code do? ");
    Text description(ReadLine());
    row.Description = "- " + description;
}

// No section for the cart: a number of codes typed one after another.
std::string TypedCodes() {
    int count = 0;
    do {
        WriteText("How many codes do you wish to use? ");
        count = TextToNumber(ReadLine());
    } while (count < 0 || count > 15);
    WriteTextLine("");
    std::string result;
    for (int i = 0; i < count; ++i) {
        WriteText("Enter a code : ");
        Text code;
        MaskedInput(code, CodeTemplate, CodeFill);
        result += " -cheat ";
        result += code.View();
        WriteTextLine("");
    }
    return result;
}

// The text without blanks and NUL characters at either end, at any length.
std::string_view TrimmedView(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

void ClearPickTable(GeniePick& pick) {
    for (GeniePickEntry& row : pick.Rows) row = GeniePickEntry();
    pick.RowCount = 0;
    pick.NoteCount = 0;
    pick.UserRow = 0;
    pick.Top = 1;
    pick.Cursor = 1;
}

int HighlightedRow(const GeniePick& pick) { return pick.Top + pick.Cursor - 1; }

void DrawPickList(const GeniePick& pick) {
    ClearOnBlack();
    TextColour(15);
    int notes = std::min<int>(pick.NoteCount, PickNotesShown);
    for (int n = 1; n <= notes; ++n) {
        GotoXY(1, n);
        WriteOnLine(pick.Notes[n - 1]);
    }
    GotoXY(1, notes + 1);
    WriteCodedLine(PickHeading);
    for (int r = 1; r <= PickViewRows; ++r) {
        int i = pick.Top + r - 1;
        GotoXY(2, notes + 1 + r);
        TextBackground(r == pick.Cursor ? 1 : 0);
        if (i <= pick.RowCount) {
            const GeniePickEntry& row = pick.Rows[i - 1];
            TextColour(9);
            if (row.Selected) {
                WriteText("[");
                TextColour(15);
                WriteText("X");
                TextColour(9);
                WriteText("]");
            } else {
                WriteText("[ ]");
            }
            TextColour(7);
            WriteOnLine(row.Code + "  " + row.Description);
        } else {
            WriteText(Blanks(26));
        }
        if (WhereY() < ScreenRows) WriteText("\r\n");
    }
}

bool HandlePickKey(GeniePick& pick, std::uint8_t key) {
    int highlighted = HighlightedRow(pick);
    if (key == KeyExtended) {
        switch (ReadKey()) {
            case ScanUp:
                if (pick.Cursor > 1) --pick.Cursor;
                else if (pick.Top > 1) --pick.Top;
                break;
            case ScanDown:
                if (highlighted >= pick.RowCount) break;
                if (pick.Cursor < PickViewRows) ++pick.Cursor;
                else ++pick.Top;
                break;
            case ScanPageUp:
                if (pick.Top - 10 >= 1) {
                    pick.Top = static_cast<std::int16_t>(pick.Top - 10);
                } else {
                    pick.Top = 1;
                    pick.Cursor = 1;
                }
                break;
            case ScanPageDown:
                if (highlighted >= pick.RowCount) break;
                if (highlighted + 10 <= pick.RowCount) {
                    pick.Top = static_cast<std::int16_t>(pick.Top + 10);
                } else if (pick.RowCount - pick.Top + 1 <= PickViewRows) {
                    pick.Cursor = static_cast<std::int16_t>(pick.RowCount - pick.Top + 1);
                } else {
                    pick.Top = static_cast<std::int16_t>(pick.RowCount - (PickViewRows - 1));
                    pick.Cursor = PickViewRows;
                }
                break;
            default: break;
        }
        return false;
    }
    if (key == KeySpace) {
        if (highlighted == pick.UserRow) AddTypedCode(pick);
        else if (highlighted <= pick.RowCount)
            pick.Rows[highlighted - 1].Selected = !pick.Rows[highlighted - 1].Selected;
        return false;
    }
    return IsEnterKey(key);
}

std::string PickGenieCodes(std::string_view fileName, std::string_view title) {
    std::vector<Text> lines;
    if (!FindCodeSection(fileName, title, lines) || lines.empty()) return TypedCodes();

    auto pick = std::make_unique<GeniePick>();
    ClearPickTable(*pick);
    // The last row of the table is kept for the "User" row.
    for (const Text& line : lines) {
        if (IsCodeLine(line)) {
            if (pick->RowCount >= PickRows - 1) continue;
            GeniePickEntry& row = pick->Rows[pick->RowCount++];
            row.Code = CodeOfLine(line);
            row.Description = DescriptionOfLine(line);
        } else if (pick->NoteCount < PickNotes) {
            pick->Notes[pick->NoteCount++] = line;
        }
    }
    GeniePickEntry& user = pick->Rows[pick->RowCount++];
    user.Code = "User       ";
    user.Description = "- Enter your own";
    pick->UserRow = pick->RowCount;
    pick->Top = 1;
    pick->Cursor = 1;

    do {
        DrawPickList(*pick);
    } while (!HandlePickKey(*pick, ReadKey()));

    std::string result;
    // A code line that does not begin in the first column has no code; it
    // would pair "-cheat" with the next "-cheat" and lose the code after it.
    for (int i = 0; i < pick->RowCount; ++i) {
        if (!pick->Rows[i].Selected || pick->Rows[i].Code.Empty()) continue;
        result += " -cheat ";
        result += pick->Rows[i].Code.View();
    }
    result += ' ';
    return result;
}

void RunGenieStep(std::string_view title, std::string_view startDir, GenieCodeList& list) {
    std::string result = PickGenieCodes(FileInFolder(startDir, "gamegeni.dat"), title);
    std::string_view text = TrimmedView(result);
    int words = WordCount(text);
    for (int k = 1; 2 * k <= words && list.Count < GenieSlots; ++k)
        list.Slots[list.Count++] = NthWord(text, 2 * k - 1) + " " + NthWord(text, 2 * k);
}
