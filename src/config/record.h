// The configuration record and its bytes in cartix.cfg: 1032 bytes stored at
// fixed offsets, little-endian, written back whole at shutdown.
#pragma once

#include <array>
#include <cstdint>

#include "textui/text.h"

constexpr int ConfigRecordSize = 1032;

struct CartixConfig {
    bool SoundOn = false;
    std::uint8_t VerboseLevel = 0;
    std::uint8_t VideoMode = 0;
    std::array<std::uint8_t, 256> ReservedA{};  // offset 3, kept as read
    std::uint8_t StereoType = 0;
    std::int16_t Volume = 0;
    std::array<std::uint8_t, 2> ReservedB{};  // offset 262, kept as read
    CountedString<255> EmulatorPath;
    CountedString<255> PkunzipPath;
    CountedString<255> PkzipPath;
    // The raw byte of SoundOn: any non-zero value reads as true, and the
    // byte is written back as it was read.
    std::uint8_t SoundOnByte = 0;
};

// The record's file image and back, field by field at the stored offsets.
std::array<std::uint8_t, ConfigRecordSize> EncodeConfig(const CartixConfig& config);
CartixConfig DecodeConfig(const std::uint8_t* bytes);

// Writes the record to ConfigDir + "cartix.cfg", replacing the file atomically.
void WriteConfig(const CartixConfig& config);

// The record the program runs with, read at start-up.
extern CartixConfig Config;
