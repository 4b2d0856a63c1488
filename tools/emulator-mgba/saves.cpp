// The battery save's size for each cart type as mGBA keeps it, finding the
// save beside the image, and replacing it in one step; see saves.h.
#include "saves.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "files.h"
#include "platform/cartheader.h"
#include "platform/dos.h"
#include "wholefiles.h"

namespace {

// The RAM mGBA gives a cart for its header's RAM size code: the 2 KiB of
// code 1 and the codes no cart uses count as 8 KiB.
std::size_t MgbaRamBytes(std::uint8_t code) {
    switch (code) {
        case 0: return 0;
        case 3: return 0x8000;
        case 4: return 0x20000;
        case 5: return 0x10000;
        default: return 0x2000;
    }
}

// What mGBA 0.10 keeps as the save of each battery cart type, found by
// running it on a cart of each type with each RAM size code:
//   03 MBC1+RAM+BATTERY         the RAM
//   06 MBC2+BATTERY             256 bytes (its 512 half-bytes, two to a byte), whatever the RAM code
//   0F MBC3+TIMER+BATTERY       the RAM, then 48 bytes of clock; without RAM nothing
//   10 MBC3+TIMER+RAM+BATTERY   the same
//   13 MBC3+RAM+BATTERY         the RAM
//   1B MBC5+RAM+BATTERY         the RAM
//   1E MBC5+RUMBLE+RAM+BATTERY  the RAM
//   22 MBC7 (its EEPROM)        256 bytes
//   FC POCKET CAMERA            the RAM, 8 KiB where the header gives none
//   FD BANDAI TAMA5             32 bytes
//   FE HuC3                     the RAM, then 136 bytes of clock; without RAM nothing (mGBA fails on it)
//   FF HuC1+RAM+BATTERY         the RAM
// ROM+RAM+BATTERY (09) and MMM01+RAM+BATTERY (0D) are not emulated: mGBA
// makes a save for them, but what the game writes never reaches it.
enum class Sizing { Ram, RamAndClock, Fixed, Camera, NotEmulated };

struct BatteryType {
    std::uint8_t Type;
    Sizing How;
    std::size_t Bytes;  // the clock's or the fixed size
};

const BatteryType BatteryTypes[] = {
    {0x03, Sizing::Ram, 0},           {0x06, Sizing::Fixed, 256},      {0x09, Sizing::NotEmulated, 0},
    {0x0D, Sizing::NotEmulated, 0},   {0x0F, Sizing::RamAndClock, 48}, {0x10, Sizing::RamAndClock, 48},
    {0x13, Sizing::Ram, 0},           {0x1B, Sizing::Ram, 0},          {0x1E, Sizing::Ram, 0},
    {0x22, Sizing::Fixed, 256},       {0xFC, Sizing::Camera, 0},       {0xFD, Sizing::Fixed, 32},
    {0xFE, Sizing::RamAndClock, 136}, {0xFF, Sizing::Ram, 0},
};

std::string RealPath(const std::string& host) {
    char buffer[PATH_MAX];
    return realpath(host.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool Inside(const std::string& real, const std::string& root) {
    if (real.empty()) return false;
    if (root == "/") return true;
    return real == root ||
        (real.compare(0, root.size(), root) == 0 && real.size() > root.size() && real[root.size()] == '/');
}

// The entry `name` in `folder` that `usable` takes, matched as DOS matches
// names, the exact case first; empty when there is none.
template <typename Usable>
std::string FindEntry(const std::string& folder, const std::string& name, Usable usable) {
    if (usable(folder + "/" + name)) return folder + "/" + name;
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (found.empty() && DosSameName(e->d_name, name) && usable(folder + "/" + e->d_name))
                found = folder + "/" + e->d_name;
        closedir(dir);
    }
    return found;
}

// A save's name may be a file or a link.
bool FileOrLink(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

}  // namespace

SaveRule SaveRuleOf(const std::string& rom) {
    CartHeaderBytes header;
    if (!ReadCartHeader(rom, header) || !CartHasBattery(header.CartType)) return {};
    for (const BatteryType& t : BatteryTypes) {
        if (t.Type != header.CartType) continue;
        const std::size_t ram = MgbaRamBytes(header.RamSizeCode);
        std::size_t size = 0;
        switch (t.How) {
            case Sizing::NotEmulated: return {SaveKind::NotEmulated, 0};
            case Sizing::Ram: size = ram; break;
            case Sizing::RamAndClock: size = ram > 0 ? ram + t.Bytes : 0; break;
            case Sizing::Fixed: size = t.Bytes; break;
            case Sizing::Camera: size = ram > 0 ? ram : 0x2000; break;
        }
        return {size > 0 ? SaveKind::Kept : SaveKind::NoMemory, size};
    }
    return {SaveKind::NotEmulated, 0};
}

// A save that is a link stays a link: the save read is the file it names,
// and a new save replaces that file, never the link. Started by Cartix,
// `reach` is the cart's drive, and a link whose file lies outside it counts
// as no save: it is neither read nor replaced, and the link is left alone.
// Run by hand on host paths, any file the user may write is in reach.
SavePlace LocateSave(const std::string& folder, const std::string& stem, const std::string& reach) {
    SavePlace place;
    place.Name = FindEntry(folder, stem + ".SAV", FileOrLink);
    if (place.Name.empty()) place.Name = folder + "/" + stem + ".SAV";
    std::string path = place.Name;
    struct stat st;
    bool linked = false;
    for (int hops = 0; lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0 || hops == 40) {
            place.OutOfReach = true;
            return place;
        }
        std::string next(target, static_cast<std::size_t>(n));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
        linked = true;
    }
    bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return place;
    if (linked) {
        // A file not there yet is reached through its folder.
        std::string real = exists ? RealPath(path) : RealPath(FolderOf(path));
        if (real.empty() || (!reach.empty() && !Inside(real, reach))) {
            place.OutOfReach = true;
            return place;
        }
        path = exists ? real : real + "/" + BaseNameOf(path);
    }
    place.Target = path;
    place.Exists = exists;
    return place;
}

std::string FindInFolder(const std::string& folder, const std::string& name) {
    return FindEntry(folder, name, IsRegularFile);
}

std::uint32_t Crc32(const std::string& bytes) {
    uLong sum = crc32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < bytes.size();) {
        uInt part = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        sum = crc32(sum, reinterpret_cast<const Bytef*>(bytes.data() + done), part);
        done += part;
    }
    return static_cast<std::uint32_t>(sum);
}

mode_t SaveModeFor(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    return static_cast<mode_t>(NewFileMode());
}

bool ReplaceFile(const std::string& target, const std::string& bytes) {
    const std::string folder = FolderOf(target);
    const mode_t mode = SaveModeFor(target);
    // The archivers' temporary removes itself at a stop signal and ends the
    // program; here a stop only ends mGBA, and the save is still written.
    const int stops[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction ours[3];
    for (int i = 0; i < 3; ++i) sigaction(stops[i], nullptr, &ours[i]);
    TempFile temp;
    bool made = CreateTempSibling(folder, temp);
    for (int i = 0; i < 3; ++i) sigaction(stops[i], &ours[i], nullptr);
    if (!made) return false;
    bool done = fchmod(temp.Fd, mode) == 0 && WriteAll(temp.Fd, bytes.data(), bytes.size()) &&
        FinishTemp(temp, target, true, true);
    // Renamed already when only the last close failed: the save is in place.
    if (!done && !temp.Path.empty()) {
        DiscardTemp(temp);
        return false;
    }
    SyncFolder(folder);
    return true;
}
