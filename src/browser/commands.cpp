// The browser's commands: reading one from the keyboard or from a held
// mouse button on a label, and carrying it out on the selected entry.
#include "browser/commands.h"

#include "browser/listing.h"
#include "browser/preview.h"
#include "browser/screen.h"
#include "browser/selection.h"
#include "catalogue/build.h"
#include "catalogue/entry.h"
#include "config/options.h"
#include "genie/codefiles.h"
#include "genie/picker.h"
#include "launch/cartrun.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "schemes/scheme.h"
#include "textui/boxes.h"
#include "textui/keyboard.h"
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

bool SelectionIsDirectory() { return SelectedIndex() <= Catalogue.DirCount; }
// A command made the list shorter than the selection: nothing is selected,
// and no other entry may be run or deleted in its place.
bool SelectionIsEmpty() { return SelectedIndex() > Browser.TotalEntries; }

const CartEntry& SelectedEntry() {
    SeekEntry(GroupPosition(SelectedIndex()));
    return *Catalogue.EntryCursor;
}

void SelectLastEntry() {
    if (Browser.TotalEntries >= ListRows) {
        Browser.TopEntry = static_cast<std::int16_t>(Browser.TotalEntries - (ListRows - 1));
        Browser.CursorRow = ListRows;
    } else {
        Browser.TopEntry = 1;
        Browser.CursorRow = Browser.TotalEntries >= 1 ? Browser.TotalEntries : 1;
    }
}

// A failed change leaves the current drive and directory as they were and
// beeps; the catalogue is built again either way, and the browser drawn
// over the build's listings.
void ChangeDirectory(const std::string& path) {
    if (ChDir(path) != DosOk) ShortBeep();
    Browser.TopEntry = 1;
    Browser.CursorRow = 1;
    BuildCatalogue();
    DrawBrowser(Config);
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
    DrawBrowser(Config);
    MouseShow();
}

void RunOrEnter() {
    if (SelectionIsEmpty()) return;
    // A directory is told by its index alone: the list entry at the same
    // position may be a drive or a cart.
    if (SelectionIsDirectory()) {
        ChangeDirectory(TrimRight(Catalogue.DirTable[SelectedIndex() - 1]).Str());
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
    CartRun(Config, GenieCodes, EmulatorOptions(Config), entry);
    ClearScreen();
    BuildCatalogue();
    DrawBrowser(Config);
    MouseShow();
}

// The picker returns only with a stored scheme picked; every cart run from
// now on carries its colours.
void PickColourScheme() {
    MouseHide();
    TextBackground(7);
    PickScheme(CurrentScheme, State.StartDir);
    State.SchemeChosen = true;
    BuildCatalogue();
    DrawBrowser(Config);
    MouseShow();
}

void ShowCheats() {
    const CartEntry* entry = SelectedCart();
    if (!entry) return;
    MouseHide();
    ClearScreen();
    ShowCartCheats(TrimRight(entry->Description));
    BuildCatalogue();
    DrawBrowser(Config);
    MouseShow();
}

void RunWithGenieCodes() {
    const CartEntry* entry = SelectedCart();
    if (!entry) return;
    MouseHide();
    ClearScreen();
    RunGenieStep(TrimRight(entry->Description), State.StartDir, GenieCodes);
    CartRun(Config, GenieCodes, EmulatorOptions(Config), *entry);
    ClearScreen();
    BuildCatalogue();
    DrawBrowser(Config);
    MouseShow();
}
}  // namespace

std::uint8_t ReadCommand() {
    FollowSelection(SelectedIndex());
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
        } else {
            PreviewIdle();
        }
    }
    return code;
}

void DoCommand(std::uint8_t code) {
    switch (code) {
        case CmdUp:
            if (Browser.CursorRow > 1) --Browser.CursorRow;
            else if (Browser.TopEntry > 1) --Browser.TopEntry;
            break;
        case CmdDown:
            if (SelectedIndex() < Browser.TotalEntries) {
                if (Browser.CursorRow < ListRows) ++Browser.CursorRow;
                else ++Browser.TopEntry;
            }
            break;
        case CmdPageUp:
            if (Browser.TopEntry - (ListRows - 1) >= 1) {
                Browser.TopEntry = static_cast<std::int16_t>(Browser.TopEntry - (ListRows - 1));
            } else {
                Browser.TopEntry = 1;
                Browser.CursorRow = 1;
            }
            break;
        case CmdPageDown:
            if (SelectedIndex() >= Browser.TotalEntries) break;
            if (SelectedIndex() + ListRows > Browser.TotalEntries) SelectLastEntry();
            else Browser.TopEntry = static_cast<std::int16_t>(Browser.TopEntry + (ListRows - 1));
            break;
        case CmdHome:
            Browser.TopEntry = 1;
            Browser.CursorRow = 1;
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
