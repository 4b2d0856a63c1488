// Colour schemes: the records of vgbskeme.dat, the picker and the definition
// of a new scheme.
#include "schemes/scheme.h"

#include <cstring>
#include <string>
#include <vector>

#include "control/progress.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "textui/coded.h"

namespace {
constexpr int NameOffset = 0;
constexpr int ColourOffset = 256;
constexpr int ColourFieldSize = 7;
constexpr int ListRows = 11;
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

template <std::size_t N>
void PutCounted(const CountedString<N>& text, std::uint8_t* at) {
    at[0] = text.Length;
    std::memcpy(at + 1, text.Chars, text.Length);
}

// A length byte larger than the field is cut to the field.
template <std::size_t N>
CountedString<N> GetCounted(const std::uint8_t* at) {
    std::size_t length = at[0] < N ? at[0] : N;
    return CountedString<N>(std::string_view(reinterpret_cast<const char*>(at + 1), length));
}

struct SchemePicker {
    std::vector<Text> SchemeNames;  // the stored schemes in file order, then "Enter your own"
    int EntryCount = 0;
    int PickerTop = 1;  // the entry on the first row
    int PickerRow = 1;  // the highlighted row, 1 to 11
    bool Done = false;
};

int CurrentEntry(const SchemePicker& picker) { return picker.PickerTop + picker.PickerRow - 1; }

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
    for (int entry = picker.PickerTop; entry < picker.PickerTop + ListRows; ++entry) {
        int row = entry - picker.PickerTop + 1;
        if (row == picker.PickerRow) {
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

void MovePicker(SchemePicker& picker, std::uint8_t scan) {
    bool onLast = CurrentEntry(picker) == picker.EntryCount;
    switch (scan) {
        case ScanUp:
            if (picker.PickerRow > 1) --picker.PickerRow;
            else if (picker.PickerTop > 1) --picker.PickerTop;
            break;
        case ScanDown:
            if (onLast) break;
            if (picker.PickerRow < ListRows) ++picker.PickerRow;
            else if (picker.PickerTop + ListRows - 1 < picker.EntryCount) ++picker.PickerTop;
            break;
        case ScanPageDown:
            if (onLast) break;
            if (CurrentEntry(picker) + 10 <= picker.EntryCount) {
                picker.PickerTop += 10;
            } else if (picker.EntryCount - picker.PickerTop < ListRows) {
                picker.PickerRow = picker.EntryCount - picker.PickerTop + 1;
            } else {
                // The last entry lies below the rows shown: it comes onto the bottom row.
                picker.PickerTop = picker.EntryCount - ListRows + 1;
                picker.PickerRow = ListRows;
            }
            break;
        case ScanPageUp:
            if (picker.PickerTop - 10 >= 1) {
                picker.PickerTop -= 10;
            } else {
                picker.PickerTop = 1;
                picker.PickerRow = 1;
            }
            break;
        default: break;
    }
}
}  // namespace

void EncodeScheme(const ColourScheme& scheme, std::uint8_t* bytes) {
    std::memset(bytes, 0, SchemeRecordSize);
    PutCounted(scheme.SchemeName, bytes + NameOffset);
    for (int c = 0; c < SchemeColourCount; ++c)
        PutCounted(scheme.Colours[c], bytes + ColourOffset + c * ColourFieldSize);
}

ColourScheme DecodeScheme(const std::uint8_t* bytes) {
    ColourScheme scheme;
    scheme.SchemeName = GetCounted<255>(bytes + NameOffset);
    for (int c = 0; c < SchemeColourCount; ++c)
        scheme.Colours[c] = GetCounted<6>(bytes + ColourOffset + c * ColourFieldSize);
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
            MovePicker(picker, ReadKey());
        } else if (IsEnterKey(key)) {
            if (CurrentEntry(picker) == picker.EntryCount) DefineScheme(startDir);
            else picker.Done = true;
        }
    } while (!picker.Done);
    scheme = ReadSchemeRecord(fileName, CurrentEntry(picker));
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
