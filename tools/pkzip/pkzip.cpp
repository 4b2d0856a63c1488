// PKZIP stand-in: adds files to a ZIP archive or replaces them there, and
// with -m moves them in. The old archive is never changed in place: the new
// one is written beside it, made durable and renamed over it, and only then
// are moved files deleted, so a crash at any moment loses nothing. The old
// archive's directory is read through minizip; every member kept is checked
// against its local header first and copied as it is stored, and the files
// are deflated through libdeflate (through zlib past the sizes of carts).
#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files.h"
#include "names.h"
#include "platform/dos.h"
#include "reading.h"
#include "start.h"

namespace {
enum Status {
    StatusOk = 0,
    StatusWarning = 1,  // a moved file could not be deleted
    StatusBadArchive = 2,  // the existing archive is no usable ZIP archive
    StatusNothingToDo = 12,  // none of the named files could be added
    StatusWriteFailed = 14,  // the new archive could not be written (disk full, ...)
    StatusReadOnly = 15,  // the archive (or its drive) is read-only
    StatusBadUsage = 16,  // bad options, or a malformed CARTIX_DRIVES
    StatusReadFailed = 18,  // a file to add, or the archive, could not be read
};

const char* const Usage =
    "Usage: pkzip [--help|--version] [-a|-m] [-e{x|n|f|s|0}] ARCHIVE[.ZIP] FILE...\n"
    "Adds each FILE (* and ? match) to ARCHIVE, replacing a member of the same\n"
    "name (case aside); the archive is created when missing.\n"
    "  -a  add (the default)       -m  move: delete each file once it is stored\n"
    "  -ex maximum compression     -en normal (the default)   -ef fast\n"
    "  -es super fast              -e0 no compression\n"
    "Options may be combined, as in -mex.\n"
    "Exit status: 0 ok, 1 a moved file was kept, 2 bad archive, 12 nothing to do,\n"
    "14 write error, 15 archive read-only, 16 bad usage, 18 read error.\n";

const Archiver Pkzip = {"pkzip", "PKZIP", Usage};

constexpr std::uint16_t Stored = 0, Deflated = 8;

struct Options {
    bool Move = false;
    std::uint16_t Method = Deflated;
    int Level = 6;
};

// One option word such as "-mex"; false when it holds something unknown.
bool ParseOption(const std::string& word, Options& options) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        if (c == 'a') {
            options.Move = false;
        } else if (c == 'm') {
            options.Move = true;
        } else if (c == 'e' && i + 1 < word.size()) {
            char e = static_cast<char>(std::tolower(static_cast<unsigned char>(word[++i])));
            options.Method = e == '0' ? Stored : Deflated;
            if (e == 'x') options.Level = 9;
            else if (e == 'n') options.Level = 6;
            else if (e == 'f') options.Level = 3;
            else if (e == 's') options.Level = 1;
            else if (e != '0') return false;
        } else {
            return false;
        }
    }
    return word.size() > 1;
}

// The archive a name gives: with no extension an existing X.ZIP is taken,
// else X.ZIP is created under the name as written.
std::string ArchiveName(const std::string& name) {
    if (LastComponent(name).find('.') != std::string::npos) return name;
    for (const char* ext : {".ZIP", ".zip"}) {
        struct stat st;
        std::string host = HostPathOf(name + ext);
        if (!host.empty() && stat(host.c_str(), &st) == 0) return name + ext;
    }
    return name + ".ZIP";
}

struct Loose {
    FoundFile Found;
    struct stat Before;
    bool Replaced = false;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Unchanged(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
        a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Member names and file names are compared as DOS compares names.
bool SameName(const std::string& a, const std::string& b) { return DosUpper(a) == DosUpper(b); }

// Why an archive cannot be updated, and which status says so.
struct Failure {
    int Status = StatusOk;
    std::string Why;
};

Failure Damaged(const std::string& why) { return {StatusBadArchive, why}; }

// A failed read of the old archive: an error of the disk, or (no errno) an
// archive that ends too soon.
Failure ReadFailure(const std::string& ending) {
    if (errno) return {StatusReadFailed, std::strerror(errno)};
    return Damaged(ending);
}

// A member of the new archive: the fields of its directory entry, and where
// its data comes from.
struct Entry {
    std::uint16_t MadeBy = 0, Needed = 0, Flags = 0, Method = 0, Time = 0, Date = 0, Internal = 0;
    std::uint32_t Crc = 0, External = 0;
    std::uint64_t CompressedSize = 0, Size = 0;
    std::string Name, LocalExtra, CentralExtra, Comment;
    std::uint64_t Offset = 0;  // its local header's, in the new archive
    std::uint64_t OldData = 0;  // a member kept: where its stored data lies in the old archive
    const Loose* File = nullptr;  // a file added: which
};

constexpr std::uint64_t Marker32 = 0xFFFFFFFFu;
constexpr std::uint16_t DataDescriptorFlag = 0x08, Utf8Flag = 0x800;

unsigned Get16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t Get32(const unsigned char* p) { return Get16(p) | static_cast<std::uint32_t>(Get16(p + 2)) << 16; }

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An extra field without its Zip64 block (id 1), which is written anew
// wherever the new archive needs one.
std::string WithoutZip64(const std::string& extra) {
    std::string kept;
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        auto p = reinterpret_cast<const unsigned char*>(extra.data() + at);
        std::size_t end = at + 4 + Get16(p + 2);
        if (end > extra.size()) break;
        if (Get16(p) != 1) kept.append(extra, at, end - at);
        at = end;
    }
    return kept;
}

// Reads the old archive's members into `entries`, each checked against its
// local header: a rewrite takes the directory's values, so a member whose
// local header disagrees would come out damaged.
Failure ReadOldMembers(const std::string& host, std::vector<Entry>& entries, std::string& comment) {
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && st.st_size == 0) return {};  // an empty file: no members yet
    if (IsBareEndRecord(host)) return {};
    unzFile uf = OpenArchive(host);
    if (!uf) return ReadFailure("it is no ZIP archive");
    unz_global_info64 global{};
    Failure failure;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || unzGetGlobalInfo64(uf, &global) != UNZ_OK) failure = ReadFailure("it is no ZIP archive");
    if (failure.Status == StatusOk && global.size_comment > 0) {
        std::vector<char> text(global.size_comment + 1);
        int n = unzGetGlobalComment(uf, text.data(), static_cast<uLong>(text.size()));
        if (n < 0) failure = ReadFailure("its comment is cut off");
        else comment.assign(text.data(), static_cast<std::size_t>(n));
    }
    std::uint64_t seen = 0;
    for (int r = unzGoToFirstFile(uf); failure.Status == StatusOk && r == UNZ_OK; r = unzGoToNextFile(uf)) {
        ++seen;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            failure = ReadFailure("its directory is damaged");
            break;
        }
        std::vector<char> name(info.size_filename + 1), extra(info.size_file_extra + 1),
            note(info.size_file_comment + 1);
        if (unzGetCurrentFileInfo64(uf, &info, name.data(), static_cast<uLong>(name.size()), extra.data(),
                                    static_cast<uLong>(extra.size()), note.data(),
                                    static_cast<uLong>(note.size())) != UNZ_OK) {
            failure = ReadFailure("its directory is damaged");
            break;
        }
        Entry e;
        e.Name.assign(name.data(), info.size_filename);
        std::string centralExtra(extra.data(), info.size_file_extra);
        TakeZip64Sizes(centralExtra, info);
        e.CentralExtra = WithoutZip64(centralExtra);
        e.Comment.assign(note.data(), info.size_file_comment);
        e.MadeBy = static_cast<std::uint16_t>(info.version);
        e.Needed = static_cast<std::uint16_t>(info.version_needed);
        e.Flags = static_cast<std::uint16_t>(info.flag);
        e.Method = static_cast<std::uint16_t>(info.compression_method);
        e.Time = static_cast<std::uint16_t>(info.dosDate & 0xFFFF);
        e.Date = static_cast<std::uint16_t>(info.dosDate >> 16);
        e.Crc = static_cast<std::uint32_t>(info.crc);
        e.CompressedSize = info.compressed_size;
        e.Size = info.uncompressed_size;
        e.Internal = static_cast<std::uint16_t>(info.internal_fa);
        e.External = static_cast<std::uint32_t>(info.external_fa);
        if (e.Method != Stored && e.Method != Deflated) {
            failure = Damaged("a member's compression method is not supported");
            break;
        }
        // Opening the member raw checks its local header's signature,
        // method, sizes and CRC-32 against the directory; the rest is
        // checked here: its name, its date and the version it needs.
        int method = 0, level = 0;
        errno = 0;
        if (unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK) {
            failure = ReadFailure("its directory disagrees with its members");
            break;
        }
        std::uint64_t data = unzGetCurrentFileZStreamPos64(uf);
        int localExtraSize = unzGetLocalExtrafield(uf, nullptr, 0);
        std::string localExtra(static_cast<std::size_t>(std::max(localExtraSize, 0)), '\0');
        if (localExtraSize > 0) unzGetLocalExtrafield(uf, localExtra.data(), static_cast<unsigned>(localExtraSize));
        unzCloseCurrentFile(uf);
        e.LocalExtra = WithoutZip64(localExtra);
        e.OldData = data;
        std::uint64_t header = data - 30 - e.Name.size() - localExtra.size();
        std::string local(30 + e.Name.size(), '\0');
        errno = 0;
        ssize_t got = pread(fd, local.data(), local.size(), static_cast<off_t>(header));
        if (got != static_cast<ssize_t>(local.size())) {
            failure = ReadFailure("a member's local header is cut off");
            break;
        }
        auto p = reinterpret_cast<const unsigned char*>(local.data());
        // Each of the CRC-32 and the sizes must be the directory's (a Zip64
        // size stands in the Zip64 block); with a data descriptor after the
        // data, the local header may leave any of them out as 0.
        bool descriptor = e.Flags & DataDescriptorFlag;
        auto agrees = [&](std::uint32_t local, std::uint64_t central, bool zip64) {
            return local == std::min(central, Marker32) || (zip64 && local == Marker32) || (descriptor && local == 0);
        };
        bool valuesAgree = agrees(Get32(p + 14), e.Crc, false) && agrees(Get32(p + 18), e.CompressedSize, true) &&
            agrees(Get32(p + 22), e.Size, true);
        if (Get16(p + 4) > e.Needed || Get16(p + 10) != e.Time || Get16(p + 12) != e.Date ||
            local.compare(30, std::string::npos, e.Name) != 0 || !valuesAgree) {
            failure = Damaged("its directory disagrees with its members");
            break;
        }
        if (data + e.CompressedSize > static_cast<std::uint64_t>(st.st_size)) {
            failure = Damaged("a member lies beyond its end");
            break;
        }
        entries.push_back(e);
    }
    if (failure.Status == StatusOk && seen != global.number_entry)
        failure = Damaged("its directory ends before its last member");
    if (fd >= 0) close(fd);
    unzClose(uf);
    return failure;
}

// The new archive as it is written: through a large buffer into the
// temporary sibling, its length so far known for the directory's offsets.
struct Writer {
    int Fd = -1;
    std::uint64_t Length = 0;
    std::string Buffer;
    bool Failed = false;
    int Errno = 0;
};

constexpr std::size_t IoChunk = 1u << 20;

void Flush(Writer& w) {
    if (!w.Failed && !w.Buffer.empty() && !WriteAll(w.Fd, w.Buffer.data(), w.Buffer.size())) {
        w.Failed = true;
        w.Errno = errno;
    }
    w.Buffer.clear();
}

void Append(Writer& w, const char* data, std::size_t size) {
    w.Length += size;
    if (w.Buffer.size() + size > IoChunk) Flush(w);
    if (size >= IoChunk) {
        if (!w.Failed && !WriteAll(w.Fd, data, size)) {
            w.Failed = true;
            w.Errno = errno;
        }
        return;
    }
    w.Buffer.append(data, size);
}

void Append(Writer& w, const std::string& bytes) { Append(w, bytes.data(), bytes.size()); }

// Writes `bytes` over what was written at `at` earlier.
void Patch(Writer& w, std::uint64_t at, const std::string& bytes) {
    Flush(w);
    if (!w.Failed &&
        pwrite(w.Fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(bytes.size())) {
        w.Failed = true;
        w.Errno = errno ? errno : ENOSPC;
    }
}

bool SizesNeedZip64(const Entry& e) { return e.CompressedSize >= Marker32 || e.Size >= Marker32; }

// The local header; `zip64` reserves the Zip64 block for sizes.
std::string LocalHeader(const Entry& e, bool zip64) {
    bool descriptor = e.Flags & DataDescriptorFlag;
    std::string h;
    Put(h, 0x04034b50, 4);
    Put(h, zip64 ? std::max<std::uint16_t>(e.Needed, 45) : e.Needed, 2);
    Put(h, e.Flags, 2);
    Put(h, e.Method, 2);
    Put(h, e.Time, 2);
    Put(h, e.Date, 2);
    Put(h, descriptor ? 0 : e.Crc, 4);
    Put(h, descriptor ? 0 : zip64 ? Marker32 : e.CompressedSize, 4);
    Put(h, descriptor ? 0 : zip64 ? Marker32 : e.Size, 4);
    Put(h, e.Name.size(), 2);
    Put(h, e.LocalExtra.size() + (zip64 ? 20 : 0), 2);
    h += e.Name;
    h += e.LocalExtra;
    if (zip64) {
        Put(h, 1, 2);
        Put(h, 16, 2);
        Put(h, descriptor ? 0 : e.Size, 8);
        Put(h, descriptor ? 0 : e.CompressedSize, 8);
    }
    return h;
}

std::string DataDescriptor(const Entry& e) {
    std::string d;
    Put(d, 0x08074b50, 4);
    Put(d, e.Crc, 4);
    int width = SizesNeedZip64(e) ? 8 : 4;
    Put(d, e.CompressedSize, width);
    Put(d, e.Size, width);
    return d;
}

std::string CentralRecord(const Entry& e) {
    std::string zip64;
    if (e.Size >= Marker32) Put(zip64, e.Size, 8);
    if (e.CompressedSize >= Marker32) Put(zip64, e.CompressedSize, 8);
    if (e.Offset >= Marker32) Put(zip64, e.Offset, 8);
    std::string extra = e.CentralExtra;
    if (!zip64.empty()) {
        Put(extra, 1, 2);
        Put(extra, zip64.size(), 2);
        extra += zip64;
    }
    std::string r;
    Put(r, 0x02014b50, 4);
    Put(r, e.MadeBy, 2);
    Put(r, zip64.empty() ? e.Needed : std::max<std::uint16_t>(e.Needed, 45), 2);
    for (std::uint16_t v : {e.Flags, e.Method, e.Time, e.Date}) Put(r, v, 2);
    Put(r, e.Crc, 4);
    Put(r, std::min(e.CompressedSize, Marker32), 4);
    Put(r, std::min(e.Size, Marker32), 4);
    Put(r, e.Name.size(), 2);
    Put(r, extra.size(), 2);
    Put(r, e.Comment.size(), 2);
    Put(r, 0, 2);  // the disk it starts on
    Put(r, e.Internal, 2);
    Put(r, e.External, 4);
    Put(r, std::min(e.Offset, Marker32), 4);
    return r + e.Name + extra + e.Comment;
}

// The end records: Zip64's where the counts or offsets do not fit the
// classic one, which always comes last.
std::string EndRecords(std::uint64_t count, std::uint64_t directory, std::uint64_t size, const std::string& comment) {
    std::string r;
    if (count >= 0xFFFF || directory >= Marker32 || size >= Marker32) {
        std::uint64_t at = directory + size;
        Put(r, 0x06064b50, 4);
        Put(r, 44, 8);
        Put(r, 45, 2);
        Put(r, 45, 2);
        Put(r, 0, 4);
        Put(r, 0, 4);
        Put(r, count, 8);
        Put(r, count, 8);
        Put(r, size, 8);
        Put(r, directory, 8);
        Put(r, 0x07064b50, 4);
        Put(r, 0, 4);
        Put(r, at, 8);
        Put(r, 1, 4);
    }
    Put(r, 0x06054b50, 4);
    Put(r, 0, 2);
    Put(r, 0, 2);
    Put(r, std::min<std::uint64_t>(count, 0xFFFF), 2);
    Put(r, std::min<std::uint64_t>(count, 0xFFFF), 2);
    Put(r, std::min(size, Marker32), 4);
    Put(r, std::min(directory, Marker32), 4);
    Put(r, comment.size(), 2);
    return r + comment;
}

// A file's modification time as DOS stores it, in local time.
void DosTimeOf(time_t when, std::uint16_t& time, std::uint16_t& date) {
    struct tm t {};
    localtime_r(&when, &t);
    // Outside the years DOS can store: its first moment, or its last.
    if (t.tm_year < 80) {
        time = 0;
        date = 1 << 5 | 1;
    } else if (t.tm_year > 207) {
        time = 23 << 11 | 59 << 5 | 29;
        date = 127 << 9 | 12 << 5 | 31;
    } else {
        time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
        date = static_cast<std::uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    }
}

// A name is stored as it is; one in UTF-8 beyond plain ASCII says so.
bool NeedsUtf8Flag(const std::string& name) {
    bool beyondAscii = false;
    for (std::size_t i = 0; i < name.size();) {
        if (static_cast<unsigned char>(name[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = Utf8SequenceLength(name, i);
        if (length == 0) return false;
        beyondAscii = true;
        i += length;
    }
    return beyondAscii;
}

// The fixed fields of a file's new entry (the comment of the member it
// replaces is kept).
Entry NewEntry(const Loose& file, const Options& options, const std::string& comment) {
    Entry e;
    e.File = &file;
    e.Name = file.Found.Name;
    e.Comment = comment;
    e.MadeBy = 3 << 8 | 63;  // Unix, the 6.3 edition of the format
    e.Method = options.Method;
    e.Needed = options.Method == Stored ? 10 : 20;
    if (options.Method == Deflated) e.Flags = options.Level >= 9 ? 2 : options.Level <= 2 ? 4 : 0;
    if (NeedsUtf8Flag(e.Name)) e.Flags |= Utf8Flag;
    DosTimeOf(file.Before.st_mtime, e.Time, e.Date);
    e.External = static_cast<std::uint32_t>(file.Before.st_mode & 0xFFFF) << 16;
    return e;
}

// Files up to this size (the largest carts) are read and deflated in one
// piece, which is fastest; larger ones stream through zlib and fixed
// buffers, so memory stays bounded whatever is added.
constexpr std::uint64_t WholeFileLimit = 8u << 20;
// A file this large may need Zip64 sizes, so its local header has room.
constexpr std::uint64_t Zip64Reserve = 0xF0000000u;

// Writes a file's member from `in`: its local header, then its data,
// deflated or stored. Fails with the reason when the file cannot be read.
bool WriteOpenedFile(Writer& w, Entry& e, int in, int level, std::string& why) {
    auto readSome = [&](char* into, std::size_t size) {
        ssize_t n;
        do n = read(in, into, size);
        while (n < 0 && errno == EINTR);
        if (n < 0) why = std::strerror(errno);
        return n;
    };
    e.Offset = w.Length;
    std::uint64_t expected = static_cast<std::uint64_t>(e.File->Before.st_size);
    if (expected <= WholeFileLimit) {
        std::string data(static_cast<std::size_t>(expected), '\0');
        std::size_t have = 0;
        for (ssize_t n = 1; n > 0;) {
            if (have == data.size()) data.resize(data.size() + 65536);
            if ((n = readSome(data.data() + have, data.size() - have)) < 0) return false;
            have += static_cast<std::size_t>(n);
        }
        data.resize(have);
        e.Size = have;
        e.Crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
        std::string packed;
        if (e.Method == Deflated) {
            libdeflate_compressor* c = libdeflate_alloc_compressor(level);
            if (!c) {
                why = "out of memory";
                return false;
            }
            packed.resize(libdeflate_deflate_compress_bound(c, data.size()));
            packed.resize(libdeflate_deflate_compress(c, data.data(), data.size(), packed.data(), packed.size()));
            libdeflate_free_compressor(c);
        }
        const std::string& stored = e.Method == Deflated ? packed : data;
        e.CompressedSize = stored.size();
        Append(w, LocalHeader(e, SizesNeedZip64(e)));
        Append(w, stored);
        return true;
    }

    // Streamed: the header first, its sizes and CRC-32 written in afterwards.
    bool zip64 = expected >= Zip64Reserve;
    Append(w, LocalHeader(e, zip64));
    std::uint64_t dataStart = w.Length;
    z_stream z{};
    if (e.Method == Deflated && deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        why = "out of memory";
        return false;
    }
    std::vector<char> chunk(IoChunk), out(IoChunk);
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool ok = true;
    for (bool end = false; ok && !end;) {
        ssize_t n = readSome(chunk.data(), chunk.size());
        if (n < 0) {
            ok = false;
            break;
        }
        end = n == 0;
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, chunk.data(), static_cast<std::size_t>(n)));
        size += static_cast<std::uint64_t>(n);
        if (e.Method == Stored) {
            Append(w, chunk.data(), static_cast<std::size_t>(n));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            Append(w, out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    if (e.Method == Deflated) deflateEnd(&z);
    if (!ok) return false;
    e.Crc = crc;
    e.Size = size;
    e.CompressedSize = w.Length - dataStart;
    if (SizesNeedZip64(e) && !zip64) {
        why = "it grew past 4 GiB while it was read";
        return false;
    }
    Patch(w, e.Offset, LocalHeader(e, zip64));
    return true;
}

bool WriteFileMember(Writer& w, Entry& e, int level, std::string& why) {
    int in = open(e.File->Found.HostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = WriteOpenedFile(w, e, in, level, why);
    close(in);
    return ok;
}

// Copies a kept member as it is stored: a new local header from the
// directory's values and the old local extra field, then its data.
Failure CopyMember(Writer& w, int old, Entry& e) {
    e.Offset = w.Length;
    Append(w, LocalHeader(e, SizesNeedZip64(e)));
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(e.CompressedSize, IoChunk)));
    for (std::uint64_t at = e.OldData, left = e.CompressedSize; left > 0;) {
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        errno = 0;
        ssize_t n = pread(old, chunk.data(), part, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ReadFailure("a member lies beyond its end");
        Append(w, chunk.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
    if (e.Flags & DataDescriptorFlag) Append(w, DataDescriptor(e));
    return {};
}

// Puts the files into the archive `host` (created when `exists` is false)
// and replaces it durably. Returns a status.
int UpdateArchive(const std::string& host, bool exists, unsigned mode, std::vector<Loose>& files,
                  const Options& options, const std::string& shownArchive) {
    std::vector<Entry> old, entries;
    std::string comment;
    Failure failure = exists ? ReadOldMembers(host, old, comment) : Failure{};
    if (failure.Status == StatusReadFailed) {
        std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", shownArchive.c_str(), failure.Why.c_str());
        return failure.Status;
    }
    if (failure.Status != StatusOk) {
        std::fprintf(stderr, "PKZIP: %s is damaged: %s; it is left as it was\n", shownArchive.c_str(),
                     failure.Why.c_str());
        return failure.Status;
    }

    // The members in their order, each file in place of the first member of
    // its name; a second member of that name would be unpacked by no one.
    std::vector<bool> placed(files.size(), false);
    for (Entry& e : old) {
        std::string name = HostName(e.Name, e.Flags);
        std::size_t f = 0;
        while (f < files.size() && !SameName(files[f].Found.Name, name)) ++f;
        if (f == files.size()) {
            entries.push_back(e);
        } else if (!placed[f]) {
            placed[f] = files[f].Replaced = true;
            entries.push_back(NewEntry(files[f], options, e.Comment));
        }
    }
    for (std::size_t f = 0; f < files.size(); ++f)
        if (!placed[f]) entries.push_back(NewEntry(files[f], options, ""));

    Writer w;
    TempFile temp;
    std::string folder = FolderOf(host);
    if (!CreateTempSibling(folder, temp)) {
        std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", shownArchive.c_str(), std::strerror(errno));
        return StatusWriteFailed;
    }
    w.Fd = temp.Fd;
    int in = exists ? open(host.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (exists && in < 0) failure = {StatusReadFailed, std::strerror(errno)};
    for (Entry& e : entries) {
        if (failure.Status != StatusOk || w.Failed) break;
        std::string why;
        if (!e.File) {
            failure = CopyMember(w, in, e);
        } else if (!WriteFileMember(w, e, options.Level, why)) {
            std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", PrintableName(e.File->Found.Name).c_str(), why.c_str());
            failure = {StatusReadFailed, ""};
        }
    }
    if (in >= 0) close(in);
    if (failure.Status == StatusOk && !w.Failed) {
        std::uint64_t directory = w.Length;
        for (const Entry& e : entries) Append(w, CentralRecord(e));
        Append(w, EndRecords(entries.size(), directory, w.Length - directory, comment));
        Flush(w);
    }
    if (failure.Status == StatusOk && !w.Failed &&
        (fchmod(temp.Fd, mode) != 0 || !FinishTemp(temp, host, true, true) || !SyncFolder(folder))) {
        w.Failed = true;
        w.Errno = errno;
    }
    if (!temp.Path.empty()) DiscardTemp(temp);
    if (failure.Status == StatusReadFailed && !failure.Why.empty())
        std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", shownArchive.c_str(), failure.Why.c_str());
    else if (failure.Status == StatusBadArchive)
        std::fprintf(stderr, "PKZIP: %s is damaged: %s; it is left as it was\n", shownArchive.c_str(),
                     failure.Why.c_str());
    if (failure.Status != StatusOk) return failure.Status;
    if (w.Failed) {
        std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", shownArchive.c_str(), std::strerror(w.Errno));
        return StatusWriteFailed;
    }
    return StatusOk;
}

// What the command line asks for.
struct Arguments {
    Request Asked = Request::Work;
    Options Chosen;
    std::string Archive;  // as given, perhaps without its .ZIP
    std::vector<std::string> Files;  // the FILE arguments, wildcards and all
};

// Empty when the command line is sound, else what standard error is to say
// of it. --help and --version count only as the first argument.
std::string ParseArguments(int argc, char** argv, Arguments& arguments) {
    arguments.Asked = AskedFirst(argc, argv);
    if (arguments.Asked != Request::Work) return "";
    int next = 1;
    for (; next < argc && argv[next][0] == '-' && argv[next][1] != '\0'; ++next)
        if (!ParseOption(argv[next], arguments.Chosen))
            return "PKZIP: unknown option " + PrintableName(argv[next]) + "\n" + Usage;
    if (argc < next + 2) return Usage;
    arguments.Archive = argv[next];
    arguments.Files.assign(argv + next + 1, argv + argc);
    return "";
}

// The archive to be updated: its name (with the .ZIP it takes), as shown
// and as a host path, and what is there now.
struct Target {
    std::string Name, Shown, Host;
    bool Exists = false;
    struct stat Now {};
    unsigned Mode = 0;  // the new archive's: the old one's, else a new file's
};

// The archive a name gives. The status says whether it can be one; anything
// but StatusOk was told on standard error.
int FindTarget(const std::string& name, Target& target) {
    target.Name = ArchiveName(name);
    target.Shown = PrintableName(target.Name);
    target.Host = HostPathOf(target.Name);
    if (target.Host.empty()) {
        std::fprintf(stderr, "PKZIP: cannot make an archive named %s\n", target.Shown.c_str());
        return StatusBadUsage;
    }
    target.Exists = stat(target.Host.c_str(), &target.Now) == 0;
    if (target.Exists && !S_ISREG(target.Now.st_mode)) {
        std::fprintf(stderr, "PKZIP: %s is no ZIP archive\n", target.Shown.c_str());
        return StatusBadArchive;
    }
    target.Mode = target.Exists ? target.Now.st_mode & 07777 : NewFileMode();
    return StatusOk;
}

// The files to add, in the order named, each name once. Each name that
// finds none, and each file passed over, is told on standard output; one
// that cannot be read makes `worst` StatusReadFailed.
std::vector<Loose> GatherFiles(const std::vector<std::string>& names, const Target& target, int& worst) {
    std::vector<Loose> files;
    for (const std::string& pattern : names) {
        std::vector<FoundFile> found = FindFiles(pattern);
        if (found.empty()) std::printf("PKZIP: File not found: %s\n", PrintableName(pattern).c_str());
        for (const FoundFile& f : found) {
            std::string shown = PrintableName(f.Name);
            Loose file{f, {}, false};
            if (f.IsDirectory) {
                std::printf("PKZIP: Skipping %s: it is a folder\n", shown.c_str());
                continue;
            }
            if (stat(f.HostPath.c_str(), &file.Before) != 0 || access(f.HostPath.c_str(), R_OK) != 0) {
                std::printf("PKZIP: cannot read %s: %s\n", shown.c_str(), std::strerror(errno));
                worst = StatusReadFailed;
                continue;
            }
            if (!S_ISREG(file.Before.st_mode)) {
                std::printf("PKZIP: Skipping %s: it is no plain file\n", shown.c_str());
                continue;
            }
            if (target.Exists && SameFile(file.Before, target.Now)) {
                std::printf("PKZIP: Skipping %s: it is the archive itself\n", shown.c_str());
                continue;
            }
            bool duplicate = false;
            for (const Loose& other : files) {
                if (!SameName(other.Found.Name, f.Name)) continue;
                duplicate = true;
                if (!SameFile(other.Before, file.Before))
                    std::printf("PKZIP: Skipping %s: another file of that name is added\n", shown.c_str());
            }
            if (!duplicate) files.push_back(file);
        }
    }
    return files;
}

// StatusOk when the archive, its drive and its folder may be written; else
// StatusReadOnly, told on standard error.
int CheckWritable(const Target& target) {
    if ((target.Exists && (!(target.Now.st_mode & S_IWUSR) || IsReadOnlyFile(target.Name))) ||
        OnReadOnlyDrive(target.Name)) {
        std::fprintf(stderr, "PKZIP: %s is read-only\n", target.Shown.c_str());
        return StatusReadOnly;
    }
    if (!FolderTakesChanges(target.Name)) {
        std::fprintf(stderr, "PKZIP: cannot write %s: its folder is read-only\n", target.Shown.c_str());
        return StatusReadOnly;
    }
    return StatusOk;
}

// Tells of each file stored and, when they are moved, deletes it. A file
// that must be kept is told of and makes `worst` StatusWarning.
void ReportAndMove(const std::vector<Loose>& files, bool move, int& worst) {
    for (const Loose& file : files) {
        std::string shown = PrintableName(file.Found.Name);
        std::printf("  %s: %s\n", file.Replaced ? "Updating" : "Adding", shown.c_str());
        if (!move) continue;
        struct stat now;
        if (stat(file.Found.HostPath.c_str(), &now) != 0 || !Unchanged(now, file.Before)) {
            std::printf("PKZIP: %s changed while it was added; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (!(now.st_mode & S_IWUSR) || IsReadOnlyFile(file.Found.DosName)) {
            std::printf("PKZIP: %s is read-only; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (!FolderTakesChanges(file.Found.DosName)) {
            std::printf("PKZIP: cannot delete %s: its folder is read-only; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (std::string reason; !EraseFile(file.Found, reason)) {
            std::printf("PKZIP: cannot delete %s: %s; it is kept\n", shown.c_str(), reason.c_str());
            worst = StatusWarning;
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const std::string wrong = ParseArguments(argc, argv, arguments);
    if (int status; !StartArchiver(Pkzip, arguments.Asked, wrong, status)) return status;
    Target target;
    if (int status = FindTarget(arguments.Archive, target); status != StatusOk) return status;
    int worst = StatusOk;
    std::vector<Loose> files = GatherFiles(arguments.Files, target, worst);
    if (files.empty()) {
        std::printf("PKZIP: Nothing to do!\n");
        return worst == StatusOk ? StatusNothingToDo : worst;
    }
    if (int status = CheckWritable(target); status != StatusOk) return status;
    if (int status = UpdateArchive(target.Host, target.Exists, target.Mode, files, arguments.Chosen, target.Shown);
        status != StatusOk)
        return status;
    ReportAndMove(files, arguments.Chosen.Move, worst);
    return worst;
}
