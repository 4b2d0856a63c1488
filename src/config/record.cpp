// The configuration record and its bytes in cartix.cfg, written back
// through a sibling so that a crash never leaves a short file.
#include "config/record.h"

#include <algorithm>
#include <array>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"

CartixConfig Config;

namespace {
constexpr int SoundOnOffset = 0;
constexpr int VerboseLevelOffset = 1;
constexpr int VideoModeOffset = 2;
constexpr int ReservedAOffset = 3;
constexpr int StereoTypeOffset = 259;
constexpr int VolumeOffset = 260;
constexpr int ReservedBOffset = 262;
constexpr int EmulatorPathOffset = 264;
constexpr int PkunzipPathOffset = 520;
constexpr int PkzipPathOffset = 776;

// Creates a sibling of cartix.cfg under a name no file uses yet, for the
// new record to be written to before it replaces the old one. Returns the
// DOS error of the last try.
int CreateSibling(std::string& name, int& handle) {
    int code = ErrFileExists;
    for (int n = 0; n < 100 && code == ErrFileExists; ++n) {
        std::string ext =
            n == 0 ? "$$$" : "$" + std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
        name = State.ConfigDir.Str() + "CARTIX." + ext;
        code = DosCreateNew(name, handle);
    }
    return code;
}

// Writes the record at the start of an open file, cuts the file after it
// and flushes it; then closes the file. Returns the first DOS error.
int PutRecord(int handle, const std::array<std::uint8_t, ConfigRecordSize>& record) {
    std::size_t done = 0;
    std::int64_t at = 0;
    int code = DosSeek(handle, 0, SeekStart, at);
    if (code == DosOk) code = DosWrite(handle, record.data(), record.size(), done);
    if (code == DosOk) code = DosTruncate(handle);
    if (code == DosOk) code = DosCommit(handle);
    int closed = DosClose(handle);
    return code == DosOk ? closed : code;
}
}  // namespace

std::array<std::uint8_t, ConfigRecordSize> EncodeConfig(const CartixConfig& config) {
    std::array<std::uint8_t, ConfigRecordSize> b{};
    // A non-zero byte other than 1 that was read as true is written back as it was.
    b[SoundOnOffset] = (config.SoundOnByte != 0) == config.SoundOn ? config.SoundOnByte : (config.SoundOn ? 1 : 0);
    b[VerboseLevelOffset] = config.VerboseLevel;
    b[VideoModeOffset] = config.VideoMode;
    std::copy(config.ReservedA.begin(), config.ReservedA.end(), b.begin() + ReservedAOffset);
    b[StereoTypeOffset] = config.StereoType;
    auto volume = static_cast<std::uint16_t>(config.Volume);
    b[VolumeOffset] = static_cast<std::uint8_t>(volume & 0xFF);
    b[VolumeOffset + 1] = static_cast<std::uint8_t>(volume >> 8);
    std::copy(config.ReservedB.begin(), config.ReservedB.end(), b.begin() + ReservedBOffset);
    WriteCountedField(b.data(), EmulatorPathOffset, config.EmulatorPath);
    WriteCountedField(b.data(), PkunzipPathOffset, config.PkunzipPath);
    WriteCountedField(b.data(), PkzipPathOffset, config.PkzipPath);
    return b;
}

CartixConfig DecodeConfig(const std::uint8_t* b) {
    CartixConfig config;
    config.SoundOnByte = b[SoundOnOffset];
    config.SoundOn = b[SoundOnOffset] != 0;
    config.VerboseLevel = b[VerboseLevelOffset];
    config.VideoMode = b[VideoModeOffset];
    std::copy(b + ReservedAOffset, b + ReservedAOffset + 256, config.ReservedA.begin());
    config.StereoType = b[StereoTypeOffset];
    config.Volume = static_cast<std::int16_t>(b[VolumeOffset] | (b[VolumeOffset + 1] << 8));
    std::copy(b + ReservedBOffset, b + ReservedBOffset + 2, config.ReservedB.begin());
    config.EmulatorPath = ReadCountedField<255>(b, EmulatorPathOffset);
    config.PkunzipPath = ReadCountedField<255>(b, PkunzipPathOffset);
    config.PkzipPath = ReadCountedField<255>(b, PkzipPathOffset);
    return config;
}

void WriteConfig(const CartixConfig& config) {
    LogDebug("!! Writing to " + State.ConfigDir + "cartix.cfg ...");
    std::string path = (State.ConfigDir + "cartix.cfg").Str();
    auto record = EncodeConfig(config);
    // The record goes to a sibling first, so a crash never leaves a short file.
    std::string sibling;
    int handle = -1;
    int code = CreateSibling(sibling, handle);
    if (code == DosOk) {
        code = PutRecord(handle, record);
        if (code == DosOk) code = DosReplace(sibling, path);
        if (code == DosOk) return;
        DosErase(sibling);
    }
    // Where no new file can be made (a folder that takes none, a full disk),
    // a cartix.cfg that can be written is rewritten in place, as DOS would.
    if (!FileExists(path)) RaiseIoError(code, "writing " + path);
    CheckIo(DosOpen(path, OpenReadWrite, handle), "opening " + path);
    CheckIo(PutRecord(handle, record), "writing " + path);
}
