// The preview pane's pictures: which cart is selected, its image's CRC-32
// from its archive's directory (the cache's key), the picture read from the
// cache, and cartix-preview run in the background for the pictures missing,
// walking out from the selection one cart at a time. Cartix itself only
// reads: the archive's directory and the cache. The maker reads the image
// out of the archive in memory and writes only into the cache.
#include "browser/preview.h"

#include <charconv>
#include <cstdio>
#include <set>

#include "catalogue/entry.h"
#include "platform/archive.h"
#include "platform/cartheader.h"
#include "platform/dos.h"
#include "platform/previewcache.h"
#include "platform/spawn.h"
#include "progress/files.h"
#include "progress/state.h"

static_assert(PreviewWidth == PanePictureWidth && PreviewHeight == PanePictureHeight);

namespace {

// A selection that has rested this long is shown: longer than the gap
// between a held key's repeats, so a held key moves through the list
// without a picture read or drawn on the way.
constexpr int RestCentiseconds = 8;
// Carts looked at in one turn for the next picture to make (each a read of
// an archive's directory).
constexpr int CandidatesPerTurn = 8;
constexpr int CentisecondsADay = 24 * 60 * 60 * 100;

// The cart an entry of the browser stands for.
struct CartImage {
    bool Valid = false;  // an archive whose image the catalogue read
    std::string Archive;  // its DOS name, in the current directory
    std::string Member;  // the image's name in it
    std::uint32_t Crc = 0;
};

struct PreviewRecord {
    bool Ready = false;  // the settings are read
    PreviewSettings Settings;
    bool Making = true;  // pictures are made: a maker is there and could store them

    // The selection: the folder, the browser index and the entry's name,
    // counted by Serial; ShownSerial is the selection the pane shows.
    std::string Folder;
    int Index = -1;
    std::string Name;
    long Serial = 0, ShownSerial = -1;
    int MovedAt = 0;  // centiseconds of the day
    CartImage Selected;  // the shown selection's image
    bool ShowsPicture = false;  // the pane shows its picture
    long MadeFor = -1;  // the shown selection whose picture the maker was started on

    BackgroundChild Child;  // the maker at work, on the image ChildCrc
    std::uint32_t ChildCrc = 0;
    std::set<std::uint32_t> NoPicture;  // images the maker could make nothing of, this session

    // The walk for pictures to make: out from WalkCentre, step by step
    // (0, +1, -1, +2, -2, ...); Done marks the entries that need nothing
    // more, for the catalogue of Done's folder and size.
    int WalkCentre = 0, WalkStep = 0;
    std::vector<bool> Done;
    std::string DoneFolder;
    int DoneDirs = -1, DoneEntries = -1;
};

PreviewRecord Preview;

int Centiseconds() {
    int hour, minute, second, hundredths;
    DosGetTime(hour, minute, second, hundredths);
    return ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
}

bool Rested() {
    int elapsed = (Centiseconds() - Preview.MovedAt + CentisecondsADay) % CentisecondsADay;
    return elapsed >= RestCentiseconds;
}

// The catalogue entry at a browser index past the directories, or none;
// the list's cursor is left where it was.
const CartEntry* EntryAt(int index) {
    int position = index - Catalogue.DirCount;
    if (index < 1 || position < 1 || position > Catalogue.EntryCount) return nullptr;
    CartEntry* remembered = Catalogue.EntryCursor;
    SeekEntry(static_cast<std::int16_t>(position));
    const CartEntry* entry = Catalogue.EntryCursor;
    Catalogue.EntryCursor = remembered;
    return entry;
}

// The image of the cart at a browser index, from its archive's directory.
// A directory, a drive entry, an invalid cart and a CD-ROM's loose image
// (whose CRC-32 only a read of the whole image would give) have none.
CartImage ImageAt(int index) {
    CartImage image;
    const CartEntry* entry = index > Catalogue.DirCount && !State.CdromMode ? EntryAt(index) : nullptr;
    if (!entry || IsDriveEntry(*entry) || entry->TypeCode == "????") return image;
    image.Archive = TrimRight(entry->Name).Str();
    image.Member = (StemWithDot(image.Archive) + "GB").Str();
    std::vector<ArchiveMember> members;
    if (DosArchiveMembers(image.Archive, members) != DosOk) return image;
    for (const ArchiveMember& member : members) {
        if (!DosSameName(member.Name, image.Member)) continue;
        image.Valid = member.Size <= LargestCartImage;
        image.Crc = member.Crc;
        break;
    }
    return image;
}

std::string SizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

void ShowPicture(const PreviewPicture& picture) {
    ShowPane(picture.Pixels, PreviewLines(picture.Header));
    Preview.ShowsPicture = true;
}

// The selection as the pane is to show it now: its picture from the cache,
// or nothing until there is one. The walk starts again from it.
void ShowSelection() {
    Preview.ShownSerial = Preview.Serial;
    Preview.ShowsPicture = false;
    Preview.WalkCentre = Preview.Index;
    Preview.WalkStep = 0;
    CartImage image = ImageAt(Preview.Index);
    Preview.Selected = image;
    PreviewPicture picture;
    if (image.Valid && !Preview.Settings.Folder.empty() && ReadPreview(Preview.Settings.Folder, image.Crc, picture))
        ShowPicture(picture);
    else ClearPane();
}

// What the maker that ended says of its image.
void TakeMakersEnd(int status) {
    std::uint32_t crc = Preview.ChildCrc;
    switch (status) {
        case PreviewMade: {
            if (!Preview.Selected.Valid || Preview.Selected.Crc != crc || Preview.ShownSerial != Preview.Serial) break;
            PreviewPicture picture;
            // A picture made that does not read is not made again and again.
            if (ReadPreview(Preview.Settings.Folder, crc, picture)) ShowPicture(picture);
            else Preview.NoPicture.insert(crc);
            break;
        }
        // The cache takes no picture, or the maker takes no command line of
        // ours: no further picture could be made either.
        case PreviewNotStored:
        case PreviewUsage: Preview.Making = false; break;
        default: Preview.NoPicture.insert(crc); break;
    }
}

// The walk's marks, started afresh for another catalogue.
void KeepDoneForThisCatalogue() {
    if (Preview.DoneFolder == Preview.Folder && Preview.DoneDirs == Catalogue.DirCount &&
        Preview.DoneEntries == Catalogue.EntryCount)
        return;
    Preview.DoneFolder = Preview.Folder;
    Preview.DoneDirs = Catalogue.DirCount;
    Preview.DoneEntries = Catalogue.EntryCount;
    Preview.Done.assign(static_cast<std::size_t>(Catalogue.DirCount + Catalogue.EntryCount + 1), false);
}

// The next browser index of the walk, or 0 when it has been everywhere.
int NextOnWalk() {
    int total = Catalogue.DirCount + Catalogue.EntryCount;
    while (Preview.WalkStep <= 2 * total) {
        int step = Preview.WalkStep++;
        int offset = step % 2 == 1 ? (step + 1) / 2 : -(step / 2);
        int index = Preview.WalkCentre + offset;
        if (index > Catalogue.DirCount && index <= total && !Preview.Done[static_cast<std::size_t>(index)])
            return index;
    }
    return 0;
}

bool StartMaker(const CartImage& image) {
    std::string host = DosHostPath(image.Archive);
    if (host.empty()) return false;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(image.Crc));
    ChildStart child;
    child.Program = Preview.Settings.Maker;
    child.Arguments = {"--seconds", Preview.Settings.Seconds, host, image.Member, crc, Preview.Settings.Folder};
    // Nowhere near the user's files; it reads and writes only what it is given.
    child.Folder = "/";
    child.Output = -1;
    child.ErrorOutput = -1;
    if (StartInBackground(child, Preview.Child) != 0) {
        Preview.Making = false;
        return false;
    }
    Preview.ChildCrc = image.Crc;
    return true;
}

// Starts the maker on the selection when the pane has no picture of it
// (once: a picture the cache has but that does not read is made again),
// else on the walk's next cart without a picture, looking at a few carts a
// turn.
void StartNextPicture() {
    const CartImage& selected = Preview.Selected;
    if (selected.Valid && !Preview.ShowsPicture && Preview.MadeFor != Preview.ShownSerial &&
        !Preview.NoPicture.count(selected.Crc)) {
        Preview.MadeFor = Preview.ShownSerial;
        StartMaker(selected);
        return;
    }
    KeepDoneForThisCatalogue();
    for (int looked = 0; looked < CandidatesPerTurn; ++looked) {
        int index = NextOnWalk();
        if (index == 0) return;
        Preview.Done[static_cast<std::size_t>(index)] = true;
        CartImage image = ImageAt(index);
        if (!image.Valid || Preview.NoPicture.count(image.Crc) || PreviewInCache(Preview.Settings.Folder, image.Crc))
            continue;
        if (StartMaker(image)) return;
    }
}

bool ParseSeconds(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
    return error == std::errc() && stop == end && seconds > 0 && seconds <= 3600;
}

}  // namespace

PreviewSettings ReadPreviewSettings() {
    PreviewSettings settings;
    settings.Switch = DosGetEnv("CARTIX_PREVIEW");
    settings.On = DosUpper(settings.Switch) != "OFF";
    settings.Folder = PreviewCacheFolder();
    settings.Maker = DosShippedProgram("cartix-preview");
    settings.SecondsSet = DosGetEnv("CARTIX_PREVIEW_SECONDS");
    if (!settings.SecondsSet.empty()) {
        settings.SecondsValid = ParseSeconds(settings.SecondsSet);
        if (settings.SecondsValid) settings.Seconds = settings.SecondsSet;
    }
    return settings;
}

void FollowSelection(std::int16_t index) {
    if (!Preview.Ready) {
        Preview.Settings = ReadPreviewSettings();
        Preview.Making = !Preview.Settings.Maker.empty() && !Preview.Settings.Folder.empty();
        Preview.Ready = true;
    }
    if (!Preview.Settings.On) return;
    std::string folder = GetDir(0);
    const CartEntry* entry = EntryAt(index);
    std::string name = index <= Catalogue.DirCount ? "\\" : entry ? entry->Name.Str() : "";
    if (index == Preview.Index && folder == Preview.Folder && name == Preview.Name) return;
    Preview.Index = index;
    Preview.Folder = folder;
    Preview.Name = name;
    ++Preview.Serial;
    Preview.MovedAt = Centiseconds();
}

void PreviewIdle() {
    if (!Preview.Ready || !Preview.Settings.On) return;
    if (int status = 0; BackgroundChildEnded(Preview.Child, status)) TakeMakersEnd(status);
    if (!ConsolePane().Exists()) return;
    if (Preview.ShownSerial != Preview.Serial) {
        if (Rested()) ShowSelection();
        return;
    }
    if (Preview.Making && Preview.Child.Pid < 0) StartNextPicture();
}

std::vector<PaneLine> PreviewLines(const std::string& header) {
    CartHeaderBytes h;
    if (!ReadCartHeader(header, h)) return {};
    std::size_t ram = CartRamBytes(h.RamSizeCode), rom = CartRomBytes(h.RomSizeCode);
    return {
        {"Title    " + CartTitle(h), 0x0F},
        {"Type     " + std::string(CartTypeName(h.CartType)), 0x07},
        {"ROM      " + (rom ? SizeText(rom) : std::string("unknown")), 0x07},
        {"RAM      " + (ram ? SizeText(ram) : std::string("none")), 0x07},
        {std::string("Battery  ") + (CartHasBattery(h.CartType) ? "yes" : "no"), 0x07},
    };
}

void ResetPreview() {
    StopBackgroundChild(Preview.Child);
    Preview = PreviewRecord{};
}
