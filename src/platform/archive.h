// What a ZIP archive holds, read through the DOS view: each member's name,
// size and CRC-32, and the same figures of a loose file, so a caller can
// tell whether a member reached the folder whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"

struct ArchiveMember {
    std::string Name;  // as stored
    std::uint64_t Size = 0;
    std::uint32_t Crc = 0;
};

// The members of the archive a DOS path names. DOS error 2 or 3 when it is
// not there, 11 (invalid format) when it is no readable ZIP archive.
int DosArchiveMembers(const std::string& archive, std::vector<ArchiveMember>& members);
// The size and CRC-32 of a file a DOS path names.
int DosFileChecksum(const std::string& path, std::uint64_t& size, std::uint32_t& crc);
