// The cart listing of the "L" command: a table of name, title and size in
// code page 437 box characters, with the cart count and the total size.
#include "browser/listing.h"

#include <string>

#include "catalogue/build.h"
#include "catalogue/entry.h"
#include "platform/dos.h"
#include "progress/files.h"
#include "progress/state.h"

namespace {
// Code page 437 box-drawing characters.
constexpr char H = '\xC4';  // ─
constexpr char V = '\xB3';  // │
constexpr char DownTee = '\xC2';  // ┬
constexpr char UpTee = '\xC1';  // ┴
constexpr char Cross = '\xC5';  // ┼
constexpr char LeftTee = '\xC3';  // ├
constexpr char RightTee = '\xB4';  // ┤
constexpr char TopLeft = '\xDA';  // ┌
constexpr char TopRight = '\xBF';  // ┐
constexpr char BottomLeft = '\xC0';  // └
constexpr char BottomRight = '\xD9';  // ┘

std::string Rule(int n) { return std::string(static_cast<std::size_t>(n), H); }

// The table's three columns are 14, 20 and 9 characters wide between bars.
std::string TableLine(char left, char inner, char right) {
    return left + Rule(14) + inner + Rule(20) + inner + Rule(9) + right;
}

void AddLine(std::string& out, std::string_view line) {
    out += line;
    out += "\r\n";
}

// A size text read as a decimal number without its trailing blanks; any
// other text (a drive entry's "ChDrive") counts 0.
std::int32_t SizeValue(std::string_view sizeText) {
    Text digits = TrimRight(sizeText);
    if (digits.Empty()) return 0;
    std::int64_t value = 0;
    for (char c : digits.View()) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}
}  // namespace

Text ThousandsText(std::int32_t number) {
    Text plain = NumberToText(number);
    int length = plain.Len();
    Text result = plain;
    if (length >= 4 && length <= 13) {
        // The sign stays in front of the first group and is never followed
        // by a comma.
        bool negative = plain.At(1) == '-';
        std::string_view digits = plain.View().substr(negative ? 1 : 0);
        result = negative ? Text("-") : Text();
        std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
        result += digits.substr(0, first);
        for (std::size_t i = first; i < digits.size(); i += 3) {
            result += ',';
            result += digits.substr(i, 3);
        }
    }
    if (length < 11) result = Blanks(11 - length) + result;
    return result;
}

void MakeListing() {
    if (CountDrives() > Catalogue.EntryCount) return;

    // The sum wraps like the 32-bit total it is.
    std::uint32_t total = 0;
    for (CartEntry* entry = Catalogue.ListFirst; entry; entry = entry->Next)
        total += static_cast<std::uint32_t>(SizeValue(entry->SizeText));

    std::string out;
    AddLine(out, "");
    AddLine(out, "");
    AddLine(out, TableLine(TopLeft, DownTee, TopRight));
    AddLine(out, std::string(1, V) + " Name         " + V + " Description        " + V + " Size    " + V);
    AddLine(out, TableLine(LeftTee, Cross, RightTee));
    for (int position = 1; position <= Catalogue.EntryCount; ++position) {
        SeekEntry(static_cast<std::int16_t>(position));
        const CartEntry& entry = *Catalogue.EntryCursor;
        if (IsDriveEntry(entry)) continue;
        std::string row(1, V);
        row += ' ';
        row += PadRight(entry.Name, 13).View();
        row += V;
        row += ' ';
        row += PadRight(entry.Description, 19).View();
        row += V;
        row += ' ';
        row += PadRight(TrimRight(entry.SizeText), 8).View();
        row += V;
        AddLine(out, row);
    }
    AddLine(out, TableLine(LeftTee, UpTee, UpTee) + Rule(3) + TopRight);
    std::string totals(1, V);
    totals += " Carts found:";
    totals += PadLeft(NumberToText(Catalogue.EntryCount), 3).View();
    totals += ".   Disk Space used:";
    totals += PadRight(TrimLeft(ThousandsText(static_cast<std::int32_t>(total))), 12).View();
    totals += ' ';
    totals += V;
    AddLine(out, totals);
    AddLine(out, BottomLeft + Rule(49) + BottomRight);
    AddLine(out, "");
    AddLine(
        out,
        std::string("Please do not modify any of the seperator characters. (") + H + "," + Cross + "," + V + ",etc)");

    // Errors are not reported: the browser goes on either way.
    int handle = -1;
    if (DosCreate(State.CdromMode ? "C:\\FilesList.Txt" : "FileList.Txt", handle) != DosOk) return;
    std::size_t done = 0;
    DosWrite(handle, out.data(), out.size(), done);
    DosClose(handle);
}
