// The description file cartix.dsc: the catalogue checked against the disk,
// then every remaining entry saved as one 58-byte record.
#include "catalogue/descriptions.h"

#include <array>
#include <cstdint>

#include "catalogue/entry.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"

namespace {
const char* const DescriptionFile = "cartix.dsc";

// A counted string at `offset`: its length byte, then its characters, the
// unused ones zero.
template <std::size_t N>
void PutField(std::array<std::uint8_t, DescriptionRecordSize>& record, int offset, const CountedString<N>& field) {
    record[offset] = field.Length;
    for (int i = 0; i < field.Length; ++i) record[offset + 1 + i] = static_cast<std::uint8_t>(field.Chars[i]);
}

std::array<std::uint8_t, DescriptionRecordSize> EncodeEntry(const CartEntry& entry, std::uint32_t link) {
    std::array<std::uint8_t, DescriptionRecordSize> record{};
    PutField(record, 0, entry.Name);
    PutField(record, 13, entry.SizeText);
    PutField(record, 29, entry.Description);
    PutField(record, 49, entry.TypeCode);
    for (int i = 0; i < 4; ++i) record[54 + i] = static_cast<std::uint8_t>(link >> (8 * i));
    return record;
}
}  // namespace

void WeedCatalogue() {
    LogDebug("!! Weeding files ...");
    int i = 1;
    while (i <= Catalogue.EntryCount) {
        SeekEntry(static_cast<std::int16_t>(i));
        const CartEntry& entry = *Catalogue.EntryCursor;
        bool keep = !IsDriveEntry(entry) && FileExists(TrimRight(entry.Name));
        if (!State.QuickMode) WriteTextLine(entry.Name + "|" + (keep ? "TRUE" : "FALSE"));
        if (keep) {
            LogDebug(Text("!! Filename:") + entry.Name + " file is kept");
            ++i;
        } else {
            LogDebug(Text("!! Files:") + entry.Name + " file is del'd");
            --Catalogue.EntryCount;
            RemoveEntry();
        }
    }
    // The listing of what is kept, and its wait, are not for everyday use.
    if (State.QuickMode) return;
    for (int k = 1; k <= Catalogue.EntryCount; ++k) {
        SeekEntry(static_cast<std::int16_t>(k));
        WriteTextLine(Catalogue.EntryCursor->Name);
    }
    ReadLine();
}

void SaveDescriptions() {
    WeedCatalogue();
    SeekEntry(Catalogue.EntryCount);
    int handle = -1;
    if (FileExists(DescriptionFile)) CheckIo(DosOpen(DescriptionFile, OpenReadWrite, handle), DescriptionFile);
    else CheckIo(DosCreate(DescriptionFile, handle), DescriptionFile);

    // Record 1 first, each link naming the next record; the file is cut
    // after the last, so no record of an earlier save is left behind.
    std::uint32_t number = 1;
    for (const CartEntry* entry = Catalogue.ListFirst; entry; entry = entry->Next, ++number) {
        auto record = EncodeEntry(*entry, entry->Next ? number + 1 : 0);
        std::size_t done = 0;
        CheckIo(DosWrite(handle, record.data(), record.size(), done), DescriptionFile);
    }
    CheckIo(DosTruncate(handle), DescriptionFile);
    CheckIo(DosClose(handle), DescriptionFile);
}
