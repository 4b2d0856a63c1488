// Building the catalogue of the current directory: the directory table, the
// loose carts packed, every cart archive unpacked just long enough to read
// its image's header, the drive entries, and the description file.
#include "catalogue/build.h"

#include "catalogue/descriptions.h"
#include "catalogue/entry.h"
#include "catalogue/header.h"
#include "catalogue/packing.h"
#include "catalogue/runner.h"
#include "config/record.h"
#include "genie/codelist.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/privatefolder.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "textui/keyboard.h"

namespace {
// Quick mode's one progress line instead of a line per cart: the carts of
// the pass read so far, of how many.
int CartsRead = 0, CartsToRead = 0;

void ShowCartProgress() {
    GotoXY(1, WhereY());
    ClearToEndOfLine();
    Text line = Text("Reading carts: ") + NumberToText(CartsRead) + " of " + NumberToText(CartsToRead);
    // Shown progress messages go on below it, not after it.
    if (State.LogSilenced) WriteText(line);
    else WriteTextLine(line);
}

// The names a pass hands on as cart candidates: all but true directories.
int CountCandidates(std::string_view pattern) {
    int count = 0;
    DosSearch search;
    for (int status = DosFindFirst(std::string(pattern), AttrAnyFile, search); status == DosOk;
         status = DosFindNext(search))
        if (search.Attributes != AttrDirectory) ++count;
    return count;
}

// Shows the list's names and waits for a line from the keyboard; quick mode
// does neither.
void ListEntries() {
    if (State.QuickMode) return;
    WriteTextLine(Text("numfiles-") + NumberToText(Catalogue.EntryCount));
    for (int i = 1; i <= Catalogue.EntryCount; ++i) {
        SeekEntry(static_cast<std::int16_t>(i));
        WriteTextLine(Text("-") + Catalogue.EntryCursor->Name);
    }
    ReadLine();
}

// Where the archives are taken apart: a private folder of the build's own on
// the drive, made at a scan's first archive and removed when the scan ends. No
// image is ever unpacked beside the user's files then, and no name is looked
// up in a folder of thousands: PKUNZIP is given the archive's full path. Where
// no such folder can be made, each archive is taken apart in its own folder.
struct UnpackPlace {
    bool Tried = false;
    std::string Folder;  // the private folder's DOS path; empty when there is none
    std::string Games;  // the folder being catalogued
};
UnpackPlace Unpack;

void FinishUnpacking() {
    if (!Unpack.Folder.empty()) DosRemovePrivateFolder(Unpack.Folder);
    Unpack = UnpackPlace{};
}
}  // namespace

void BuildCatalogue() {
    GenieCodes.Count = 0;
    if (!State.LogSilenced) ClearScreen();
    TextBackground(0);
    TextColour(7);
    ClearDirTable();
    ClearCatalogue();
    Catalogue.EntryCount = 0;
    Catalogue.DirCount = 0;
    State.CdromMode = IsCdromDrive(CurrentDrive());
    // What a build that was killed left, before anything is listed.
    if (!State.CdromMode) DosRemoveStalePrivateFolders(CurrentDrive());
    ProgressLog("Reading in descript.ion ...");
    ProgressLog("Reading dirs ...");
    ScanFiles("*.*", true);
    if (State.CdromMode) {
        ProgressLog("Scanning CD-ROM for GameBoy carts ...");
        ScanFiles("*.gb", false);
    } else {
        ProgressLog("Scanning for GB Carts to zip ...");
        PackLooseCarts();
        ProgressLog("Scanning for ZIPs ...");
        ScanFiles("*.zip", false);
        // Erase the last "Adding cart " line the scan left.
        GotoXY(1, WhereY());
        ClearToEndOfLine();
    }
    ListEntries();
    // Entries keep the order of the directory search, which lists by name.
    if (Catalogue.DirCount > 0) ProgressLog("Sorting dirs ...");
    if (Catalogue.EntryCount > 0) ProgressLog("Sorting carts ...");
    ProgressLog("Reading disk drives ...");
    ListEntries();
    AddDriveEntries();
    ListEntries();
    if (CountDrives() <= Catalogue.EntryCount && !State.CdromMode) {
        ProgressLog("Writing to DESCRIPT.ION ...");
        SaveDescriptions();
    }
    // The browser is drawn by whoever asked for the build (each caller does
    // so next), which keeps the catalogue below the browser.
    ProgressLog("Drawing screen ...");
}

namespace {
void AddDirectory(std::string_view name) {
    if (Catalogue.DirCount >= DirTableSize) {
        LogDebug(Text("!! Too many dirs, skipping ") + name);
        return;
    }
    ++Catalogue.DirCount;
    Text padded = PadRight(name, 12);
    Catalogue.DirTable[Catalogue.DirCount - 1] = padded;
    LogDebug(Text("!! Adding dir \"") + padded + "\" @ position:" + NumberToText(Catalogue.DirCount));
}

// Enters the private folder, making it at the first archive; false when the
// archive is to be taken apart where it lies.
bool EnterUnpackFolder() {
    if (!Unpack.Tried) {
        Unpack.Tried = true;
        Unpack.Games = GetDir(0);
        // The longest command line the debug mode forms must fit in a line.
        std::size_t longest = 3 + Config.PkunzipPath.Len() + 1 + Unpack.Games.size() + 1 + 12 + 1 + 11;
        if (longest <= sizeof(Text::Chars)) Unpack.Folder = DosMakePrivateFolder(CurrentDrive());
    }
    return !Unpack.Folder.empty() && DosChangeDir(Unpack.Folder) == DosOk;
}

// The archive as PKUNZIP is given it from the private folder.
Text ArchiveFromUnpackFolder(std::string_view name) {
    Text path(Unpack.Games);
    if (path.At(path.Len()) != '\\') path += "\\";
    return path + name;
}

void AddCartCandidate(std::string_view name) {
    ++Catalogue.EntryCount;
    AppendEntry();
    Catalogue.EntryCursor->Name = PadRight(name, 12);
    if (State.QuickMode) {
        ++CartsRead;
        ShowCartProgress();
    } else {
        WriteTextLine(Catalogue.EntryCursor->Name);
    }
    Text stem = StemWithDot(name);
    Text image = stem + "GB";
    ProgressLog(Text("Found cart: ") + name + "  Unzipping ...");

    // In the private folder the image is surely this extraction's own. Where
    // the archive lies, only an image this extraction creates is deleted
    // afterwards: one that was already loose (a packing that failed) stays.
    bool apart = !State.CdromMode && EnterUnpackFolder();
    bool wasLoose = !apart && FileExists(image);
    if (!State.CdromMode) {
        Text arguments = (apart ? ArchiveFromUnpackFolder(name) : Text(name)) + " " + stem + "GB";
        if (State.DebugMode) {
            Text line = Config.PkunzipPath + " " + arguments;
            WriteTextLine(line);
            RunShell(Text("/c ") + line);
            WriteTextLine(NumberToText(ReportedFreeMemory()) + " bytes of memory available at shell");
            DebugWaitAfterChild();
        } else {
            RunQuiet(Config.PkunzipPath, arguments);
        }
    }

    bool unpacked = FileExists(image);
    CartHeader header;
    std::int32_t size = 0;
    if (unpacked) {
        header = InspectCart(image);
        size = FileSizeOf(image);
        if (!State.CdromMode && !wasLoose) DeleteIfExists(image);
    }
    if (apart) DosChangeDir(Unpack.Games);
    if (!unpacked) {
        ProgressLog("This is not a Cartix Cart ZIP File ... skipping ...");
        RemoveEntry();
        --Catalogue.EntryCount;
        return;
    }

    CartEntry& entry = *Catalogue.EntryCursor;
    if (!(header.TypeCode == "????")) {
        if (!State.QuickMode) {
            GotoXY(1, WhereY());
            ClearToEndOfLine();
            WriteText(Text("Adding cart ") + name);
        }
        ProgressLog(Text("Valid cart of Type:") + header.TypeCode + ".  Description:" + LeftPart(header.Title, 19));
        ProgressLog(Text("Adding cart ") + name + " at position " + NumberToText(Catalogue.EntryCount));
        entry.Description = LeftPart(TrimRight(header.Title), 19);
    } else {
        entry.Description = "Invalid";
    }
    entry.TypeCode = header.TypeCode;
    entry.SizeText = PadRight(NumberToText(size), 9);
}
}  // namespace

void ScanFiles(std::string_view pattern, bool directoriesOnly) {
    FinishUnpacking();
    LogDebug("!! Getting files ...");
    if (State.QuickMode && !directoriesOnly) {
        CartsRead = 0;
        CartsToRead = CountCandidates(pattern);
    }
    DosSearch search;
    int status = DosFindFirst(std::string(pattern), AttrAnyFile, search);
    for (; status == DosOk; status = DosFindNext(search)) {
        const std::string name = search.Name;
        bool directory = search.Attributes == AttrDirectory;
        LogDebug(Text("!! Found file:") + name);
        if (InCatalogue(name, directory)) continue;
        if ((directoriesOnly && !directory) || name == ".") continue;
        if (directory) AddDirectory(name);
        else AddCartCandidate(name);
    }
    FinishUnpacking();
}

void AddDriveEntries() {
    char last = LastDrive();
    for (char letter = 'C'; letter <= last; ++letter) {
        if (!DriveExists(letter)) continue;
        LogDebug(Text("!! Adding ") + letter + ": to data ...");
        ++Catalogue.EntryCount;
        AppendEntry();
        CartEntry& entry = *Catalogue.EntryCursor;
        Text drive = Text(std::string_view(&letter, 1)) + ":" + Blanks(10);
        entry.Name = drive;
        entry.SizeText = Text("ChDrive") + Blanks(2);
        entry.Description = drive;
        entry.TypeCode = "....";
    }
}
