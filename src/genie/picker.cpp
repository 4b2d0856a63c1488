// The code picker and the typed entry of Game Genie codes.
#include "genie/picker.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "genie/codefiles.h"
#include "genie/codelines.h"
#include "genie/masked.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "textui/coded.h"
#include "textui/keyboard.h"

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

// A slot "-cheat CODE", while the list has room.
void AddGenieCode(GenieCodeList& list, const Text& code) {
    if (list.Count < GenieSlots) list.Slots[list.Count++] = "-cheat " + code;
}

// No section for the cart: a number of codes typed one after another.
void AddTypedCodes(GenieCodeList& list) {
    int count = 0;
    do {
        WriteText("How many codes do you wish to use? ");
        count = TextToNumber(ReadLine());
    } while (count < 0 || count > 15);
    WriteTextLine("");
    for (int i = 0; i < count; ++i) {
        WriteText("Enter a code : ");
        Text code;
        MaskedInput(code, CodeTemplate, CodeFill);
        AddGenieCode(list, code);
        WriteTextLine("");
    }
}
}  // namespace

void ClearPickTable(GeniePick& pick) {
    for (GeniePickEntry& row : pick.Rows) row = GeniePickEntry();
    pick.RowCount = 0;
    pick.NoteCount = 0;
    pick.UserRow = 0;
    pick.View = PickerView();
}

int HighlightedRow(const GeniePick& pick) { return CurrentEntry(pick.View); }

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
    for (int r = 1; r <= PickerRows; ++r) {
        int i = pick.View.Top + r - 1;
        GotoXY(2, notes + 1 + r);
        TextBackground(r == pick.View.Cursor ? 1 : 0);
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
        MovePickerView(pick.View, ReadKey(), pick.RowCount);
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

void PickGenieCodes(std::string_view fileName, std::string_view title, GenieCodeList& list) {
    std::vector<Text> lines;
    if (!FindCodeSection(fileName, title, lines) || lines.empty()) {
        AddTypedCodes(list);
        return;
    }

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
    pick->View = PickerView();

    do {
        DrawPickList(*pick);
    } while (!HandlePickKey(*pick, ReadKey()));

    // A code line that does not begin in the first column has no code, and
    // so gives no slot.
    for (int i = 0; i < pick->RowCount; ++i)
        if (pick->Rows[i].Selected && !pick->Rows[i].Code.Empty()) AddGenieCode(list, pick->Rows[i].Code);
}

void RunGenieStep(std::string_view title, std::string_view startDir, GenieCodeList& list) {
    PickGenieCodes(FileInFolder(startDir, "gamegeni.dat"), title, list);
}
