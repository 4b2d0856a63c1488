// The browser's commands: reading one from the keyboard or from a held
// mouse button on a label, and carrying it out on the selected entry.
#include "browser/commands.h"

#include "browser/listing.h"
#include "browser/screen.h"
#include "browser/selection.h"
#include "catalogue/build.h"
#include "catalogue/entry.h"
#include "config/options.h"
#include "control/progress.h"
#include "control/state.h"
#include "genie/codefiles.h"
#include "genie/picker.h"
#include "launch/cartrun.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "schemes/scheme.h"
#include "textui/boxes.h"
#include "textui/mouse.h"

namespace {
struct MouseArea {
    int FirstRow, FirstColumn, LastRow, LastColumn;
    std::uint8_t Code;
};
// Text cells counted from 0, tested in this order.
constexpr MouseArea MouseAreas[] = {
    {15, 33, 15, 38, CmdUp},       {15, 40, 15, 45, CmdDown},       {17, 33, 17, 38, CmdPageUp},
    {17, 40, 17, 45, CmdPageDown}, {15, 47, 15, 49, CmdCheats},     {15, 51, 15, 53, CmdGenie},
    {17, 47, 17, 49, CmdSchemes},  {17, 51, 17, 56, CmdRunOrEnter}, {15, 59, 17, 59, CmdQuit},
};

std::uint8_t CommandOfCharacter(std::uint8_t c) {
    switch (c) {
        case KeyEnter:
        case KeyLineFeed: return CmdRunOrEnter;
        case KeyEscape: return CmdQuit;
        case '1': return CmdSchemes;
        case 'L': return CmdListing;
        case 'G': return CmdGenie;
        case 'C': return CmdCheats;
        default: return CmdNone;
    }
}

std::uint8_t CommandOfScanCode(std::uint8_t scan) {
    switch (scan) {
        case ScanUp: return CmdUp;
        case ScanDown: return CmdDown;
        case ScanPageUp: return CmdPageUp;
        case ScanPageDown: return CmdPageDown;
        case ScanDelete: return CmdDelete;
        case ScanHome: return CmdHome;
        case ScanEnd: return CmdEnd;
        default: return CmdNone;
    }
}

std::uint8_t CommandOfMouse(int row, int column) {
    for (const MouseArea& area : MouseAreas)
        if (row >= area.FirstRow && row <= area.LastRow && column >= area.FirstColumn && column <= area.LastColumn)
            return area.Code;
    return CmdNone;
}

std::uint8_t UpperKey(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

bool SelectionIsDirectory() { return SelectedIndex() <= State.DirCount; }
// A command made the list shorter than the selection: nothing is selected,
// and no other entry may be run or deleted in its place.
bool SelectionIsEmpty() { return SelectedIndex() > State.TotalEntries; }

const CartEntry& SelectedEntry() {
    SeekEntry(GroupPosition(SelectedIndex()));
    return *State.EntryCursor;
}

void SelectLastEntry() {
    if (State.TotalEntries >= ListRows) {
        State.TopEntry = static_cast<std::int16_t>(State.TotalEntries - (ListRows - 1));
        State.CursorRow = ListRows;
    } else {
        State.TopEntry = 1;
        State.CursorRow = State.TotalEntries >= 1 ? State.TotalEntries : 1;
    }
}

// A failed change leaves the current drive and directory as they were and
// beeps; the catalogue is built again either way. The build's listings are
// written over the screen, so the browser is drawn again after it (the build
// draws it itself when progress is shown).
void ChangeDirectory(const std::string& path) {
    if (ChDir(path) != DosOk) ShortBeep();
    State.TopEntry = 1;
    State.CursorRow = 1;
    BuildCatalogue();
    if (State.LogSilenced) DrawBrowser(State.Config);
}

// Deleting, the cheats and the Genie commands act on carts only: a
// directory, a drive entry or an empty selection is none.
const CartEntry* SelectedCart() {
    if (SelectionIsDirectory() || SelectionIsEmpty()) return nullptr;
    const CartEntry& entry = SelectedEntry();
    return IsDriveEntry(entry) ? nullptr : &entry;
}

void DeleteSelected() {
    const CartEntry* cart = SelectedCart();
    if (!cart) return;
    const CartEntry& entry = *cart;
    Text name = TrimRight(entry.Name);
    MouseHide();
    Text message = " Are you sure you want to del " + name + "? ";
    DrawBox(27, 11, message.Len() + 33, 13, 15, 4);
    GotoXY(29, 12);
    TextColour(15);
    TextBackground(4);
    WriteText(message);
    // A disc's files cannot be erased: there "Y" deletes nothing, as any
    // other key, rather than ending the program on the failed erase.
    if (UpperKey(ReadKey()) == 'Y' && !State.CdromMode) DeleteIfExists(name);
    WriteTextLine("");
    BuildCatalogue();
    DrawBrowser(State.Config);
    MouseShow();
}

void RunOrEnter() {
    if (SelectionIsEmpty()) return;
    // A directory is told by its index alone: the list entry at the same
    // position may be a drive or a cart.
    if (SelectionIsDirectory()) {
        ChangeDirectory(TrimRight(State.DirTable[SelectedIndex() - 1]).Str());
        return;
    }
    const CartEntry& entry = SelectedEntry();
    if (IsDriveEntry(entry)) {
        Text drive = LeftPart(entry.Name, 2);
        LogDebug("chdir(" + drive + "\\);");
        ChangeDirectory((drive + "\\").Str());
        return;
    }
    MouseHide();
    ClearScreen();
    CartRun(State.Config, State.Genie, EmulatorOptions(State.Config), entry);
    ClearScreen();
    BuildCatalogue();
    DrawBrowser(State.Config);
    MouseShow();
}

// The picker returns only with a stored scheme picked; every cart run from
// now on carries its colours.
void PickColourScheme() {
    MouseHide();
    TextBackground(7);
    PickScheme(State.Scheme, State.StartDir);
    State.SchemeChosen = true;
    BuildCatalogue();
    DrawBrowser(State.Config);
    MouseShow();
}

void ShowCheats() {
    const CartEntry* entry = SelectedCart();
    if (!entry) return;
    MouseHide();
    ClearScreen();
    ShowCartCheats(TrimRight(entry->Description));
    BuildCatalogue();
    DrawBrowser(State.Config);
    MouseShow();
}

void RunWithGenieCodes() {
    const CartEntry* entry = SelectedCart();
    if (!entry) return;
    MouseHide();
    ClearScreen();
    RunGenieStep(TrimRight(entry->Description), State.StartDir, State.Genie);
    CartRun(State.Config, State.Genie, EmulatorOptions(State.Config), *entry);
    ClearScreen();
    BuildCatalogue();
    DrawBrowser(State.Config);
    MouseShow();
}
}  // namespace

std::uint8_t ReadCommand() {
    std::uint8_t code = CmdNone;
    while (code == CmdNone) {
        if (KeyPressed()) {
            std::uint8_t c = UpperKey(ReadKey());
            code = c == KeyExtended ? CommandOfScanCode(ReadKey()) : CommandOfCharacter(c);
        } else if (MouseLeftDown()) {
            int row = MouseRow();
            int column = MouseColumn();
            code = CommandOfMouse(row, column);
            if (code != CmdNone) Delay(22);
        }
    }
    return code;
}

void DoCommand(std::uint8_t code) {
    switch (code) {
        case CmdUp:
            if (State.CursorRow > 1) --State.CursorRow;
            else if (State.TopEntry > 1) --State.TopEntry;
            break;
        case CmdDown:
            if (SelectedIndex() < State.TotalEntries) {
                if (State.CursorRow < ListRows) ++State.CursorRow;
                else ++State.TopEntry;
            }
            break;
        case CmdPageUp:
            if (State.TopEntry - (ListRows - 1) >= 1) {
                State.TopEntry = static_cast<std::int16_t>(State.TopEntry - (ListRows - 1));
            } else {
                State.TopEntry = 1;
                State.CursorRow = 1;
            }
            break;
        case CmdPageDown:
            if (SelectedIndex() >= State.TotalEntries) break;
            if (SelectedIndex() + ListRows > State.TotalEntries) SelectLastEntry();
            else State.TopEntry = static_cast<std::int16_t>(State.TopEntry + (ListRows - 1));
            break;
        case CmdHome:
            State.TopEntry = 1;
            State.CursorRow = 1;
            break;
        case CmdEnd: SelectLastEntry(); break;
        case CmdListing: MakeListing(); break;
        case CmdDelete: DeleteSelected(); break;
        case CmdRunOrEnter: RunOrEnter(); break;
        case CmdSchemes: PickColourScheme(); break;
        case CmdCheats: ShowCheats(); break;
        case CmdGenie: RunWithGenieCodes(); break;
        default: break;
    }
}
