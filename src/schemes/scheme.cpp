// Colour schemes: the records of vgbskeme.dat, the picker and the definition
// of a new scheme.
#include "schemes/scheme.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "progress/files.h"
#include "textui/coded.h"
#include "textui/pickerview.h"

ColourScheme CurrentScheme;

namespace {
constexpr int NameOffset = 0;
constexpr int ColourOffset = 256;
constexpr int ColourFieldSize = 7;
static_assert(ColourOffset + SchemeColourCount * ColourFieldSize == SchemeRecordSize, "the fields fill the record");
// Rows past the last entry are blanked this wide.
constexpr int BlankRowWidth = 28;

const char* const SlotNames[SchemeColourCount] = {
    "color0",           "color1",           "color2",       "color3",       "backgroundcolor0", "backgroundcolor1",
    "backgroundcolor2", "backgroundcolor3", "spritecolor0", "spritecolor1", "spritecolor2",     "spritecolor3",
    "windowcolor0",     "windowcolor1",     "windowcolor2", "windowcolor3",
};
const char* const SlotDefaults[SchemeColourCount] = {
    "White", "B0B0B0", "606060", "black", "white", "B0B0B0", "606060", "black",
    "white", "B0B0B0", "606060", "black", "white", "B0B0B0", "606060", "black",
};

struct SchemePicker {
    std::vector<Text> SchemeNames;  // the stored schemes in file order, then "Enter your own"
    int EntryCount = 0;
    PickerView View;
    bool Done = false;
};

// Every whole record's name, in file order. A missing file holds no scheme,
// and a trailing part shorter than a record is none either.
std::vector<Text> ReadSchemeNames(const Text& fileName) {
    std::vector<Text> names;
    int handle = -1;
    int code = DosOpen(fileName.Str(), OpenRead, handle);
    if (code == ErrFileNotFound) return names;
    CheckIo(code, "opening " + fileName.Str());
    std::uint8_t record[SchemeRecordSize];
    for (;;) {
        std::size_t done = 0;
        CheckIo(DosRead(handle, record, sizeof record, done), "reading " + fileName.Str());
        if (done < sizeof record) break;
        names.push_back(DecodeScheme(record).SchemeName);
    }
    CheckIo(DosClose(handle), "closing " + fileName.Str());
    return names;
}

// Record `number` (from 1) of the file.
ColourScheme ReadSchemeRecord(const Text& fileName, int number) {
    int handle = -1;
    CheckIo(DosOpen(fileName.Str(), OpenRead, handle), "opening " + fileName.Str());
    std::int64_t position = 0;
    CheckIo(DosSeek(handle, static_cast<std::int64_t>(number - 1) * SchemeRecordSize, SeekStart, position),
            "seeking in " + fileName.Str());
    std::uint8_t record[SchemeRecordSize];
    std::size_t done = 0;
    CheckIo(DosRead(handle, record, sizeof record, done), "reading " + fileName.Str());
    if (done < sizeof record) RaiseIoError(ErrReadFault, "reading " + fileName.Str());
    CheckIo(DosClose(handle), "closing " + fileName.Str());
    return DecodeScheme(record);
}

// The new record goes on the record boundary after the last whole record,
// over any shorter remnant; a missing file is created.
void AppendScheme(const Text& fileName, const ColourScheme& scheme) {
    int handle = -1;
    int code = DosOpen(fileName.Str(), OpenReadWrite, handle);
    if (code == ErrFileNotFound) code = DosCreate(fileName.Str(), handle);
    CheckIo(code, "opening " + fileName.Str());
    std::int64_t size = 0;
    CheckIo(DosSeek(handle, 0, SeekEnd, size), "seeking in " + fileName.Str());
    std::int64_t boundary = size / SchemeRecordSize * SchemeRecordSize;
    std::int64_t position = 0;
    CheckIo(DosSeek(handle, boundary, SeekStart, position), "seeking in " + fileName.Str());
    std::uint8_t record[SchemeRecordSize];
    EncodeScheme(scheme, record);
    std::size_t done = 0;
    CheckIo(DosWrite(handle, record, sizeof record, done), "writing " + fileName.Str());
    CheckIo(DosClose(handle), "closing " + fileName.Str());
}

void ShowSchemeList(const SchemePicker& picker) {
    ClearScreen();
    TextColour(15);
    WriteTextLine("Pick a scheme, any scheme ...");
    WriteCodedLine("|09\xB3 |15 Scheme   |09\xB3");
    for (int row = 1; row <= PickerRows; ++row) {
        int entry = picker.View.Top + row - 1;
        if (row == picker.View.Cursor) {
            TextColour(14);
            TextBackground(1);
        } else {
            TextColour(7);
            TextBackground(0);
        }
        GotoXY(4, row + 2);
        if (entry <= picker.EntryCount) WriteTextLine(picker.SchemeNames[entry - 1]);
        else WriteTextLine(Blanks(BlankRowWidth));
    }
}
}  // namespace

void EncodeScheme(const ColourScheme& scheme, std::uint8_t* bytes) {
    WriteCountedField(bytes, NameOffset, scheme.SchemeName);
    for (int c = 0; c < SchemeColourCount; ++c)
        WriteCountedField(bytes, ColourOffset + c * ColourFieldSize, scheme.Colours[c]);
}

ColourScheme DecodeScheme(const std::uint8_t* bytes) {
    ColourScheme scheme;
    scheme.SchemeName = ReadCountedField<255>(bytes, NameOffset);
    for (int c = 0; c < SchemeColourCount; ++c)
        scheme.Colours[c] = ReadCountedField<6>(bytes, ColourOffset + c * ColourFieldSize);
    return scheme;
}

// A start directory at a drive's root already ends in a backslash.
Text SchemeFileName(std::string_view startDir) { return FileInFolder(startDir, "vgbskeme.dat"); }

void PickScheme(ColourScheme& scheme, std::string_view startDir) {
    Text fileName = SchemeFileName(startDir);
    ClearScreen();
    SchemePicker picker;
    do {
        // Read anew each time, so that a scheme just defined is in the list.
        picker.SchemeNames = ReadSchemeNames(fileName);
        picker.SchemeNames.push_back("Enter your own");
        picker.EntryCount = static_cast<int>(picker.SchemeNames.size());
        ShowSchemeList(picker);
        // Only an extended key has a second part: letters never move the list.
        std::uint8_t key = ReadKey();
        if (key == KeyExtended) {
            MovePickerView(picker.View, ReadKey(), picker.EntryCount);
        } else if (IsEnterKey(key)) {
            if (CurrentEntry(picker.View) == picker.EntryCount) DefineScheme(startDir);
            else picker.Done = true;
        }
    } while (!picker.Done);
    scheme = ReadSchemeRecord(fileName, CurrentEntry(picker.View));
}

void DefineScheme(std::string_view startDir) {
    ClearScreen();
    TextColour(15);
    WriteTextLine("You will be asked values for each color.");
    WriteTextLine("First, what would you like to call this scheme - ");
    ColourScheme scheme;
    scheme.SchemeName = ReadLine();
    for (int c = 0; c < SchemeColourCount; ++c) scheme.Colours[c] = ChooseColour(SlotNames[c], SlotDefaults[c]);
    AppendScheme(SchemeFileName(startDir), scheme);
}
