// The TARGET folder: which 8.3 stems it already uses, which images its
// archives already hold, and writing a new cart archive into it without
// ever replacing a file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "collection.h"

struct TargetFolder {
    std::string Path;
    std::set<std::string> TakenStems;  // upper-case, of every entry there
    // (size, CRC-32) of every image there -> the file holding it.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::string> Images;
    std::set<std::string> WithSave;  // those of the files above that hold a save too
};

// Reads what TARGET holds; a folder not there yet holds nothing. False with
// errno set when it is there but cannot be read.
bool ReadTarget(const std::string& path, TargetFolder& target);
// The key an image is known by in `TargetFolder::Images`.
std::pair<std::uint64_t, std::uint32_t> ImageKey(const std::string& image);

enum WriteOutcome { ArchiveWritten, ArchiveNameTaken, ArchiveFailed };
// Writes TARGET/STEM.ZIP holding STEM.GB and, with a save, STEM.SAV (with
// their source times), through a temporary sibling renamed into place only
// when complete and only when no file of that name is there.
WriteOutcome WriteCartArchive(const TargetFolder& target, const std::string& stem, const LoadedImage& loaded,
                              std::string& error);
// Makes the archives written durable before the import reports them.
bool SyncTarget(const TargetFolder& target, std::string& error);
