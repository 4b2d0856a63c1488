// Reading archives through minizip, as both archivers do: the file is read in
// a few large pieces (its tail, where the directory is found, at once)
// instead of a call to the kernel for every field minizip reads; and what
// minizip leaves undone.
#pragma once

#include <minizip/unzip.h>

#include <string>

// Opens the archive at host path `host`; null when no ZIP directory is found
// in it, with errno set when a read failed.
unzFile OpenArchive(const std::string& host);

// minizip leaves a size that only a Zip64 extra field holds at its 32-bit
// marker on 64-bit hosts; takes it from the member's extra field.
void TakeZip64Sizes(const std::string& extra, unz_file_info64& info);

// An archive of no members is its end record alone, which minizip does not
// find at the very start of a file.
bool IsBareEndRecord(const std::string& host);

// A member's name as a host name: UTF-8 when the archive says so or the
// bytes are well-formed UTF-8 (plain ASCII included), else code page 437,
// which is what DOS archivers stored.
std::string HostName(const std::string& raw, unsigned long flag);
