// PKUNZIP stand-in: takes members out of a ZIP archive into the current
// directory. It never replaces a file that is already there and never
// writes anywhere but the current directory, whatever a member is called.
// The archive's directory is read through minizip; a member's data is
// checked as it is inflated (its declared size and CRC-32) and only a
// member that passes reaches its name.
#include <fcntl.h>
#include <fnmatch.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "names.h"
#include "platform/dos.h"
#include "reading.h"
#include "start.h"
#include "wholefiles.h"

namespace {
enum Status {
    StatusOk = 0,
    StatusWarning = 1,  // a member was skipped: the file exists, or its name is unsafe
    StatusDamaged = 3,  // the archive or a member is damaged or cannot be read
    StatusNoArchive = 9,  // the archive was not found
    StatusNoMatch = 11,  // a requested member is not in the archive, or it is empty
    StatusBadUsage = 16,  // bad options, or a malformed CARTIX_DRIVES
    StatusWriteFailed = 50,  // a file could not be written (disk full, read-only)
};

const char* const Usage =
    "Usage: pkunzip [--help|--version] ARCHIVE[.ZIP] [MEMBER...]\n"
    "Extracts the named members (all when none is named; * and ? match) of\n"
    "ARCHIVE into the current directory. Names are matched without regard to\n"
    "case. An existing file is never replaced: it is skipped. Members in\n"
    "folders, with drive letters or with absolute names are refused.\n"
    "Exit status: 0 ok, 1 something skipped, 3 damaged archive or member,\n"
    "9 archive not found, 11 no matching member or an empty archive, 16 bad usage,\n"
    "50 write error.\n";

const Archiver Pkunzip = {"pkunzip", "PKUNZIP", Usage};

// Members up to this size (the largest carts) are inflated in one piece,
// which is fastest; larger ones stream through fixed buffers, so memory
// stays bounded whatever an archive declares.
constexpr std::uint64_t WholeMemberLimit = 8u << 20;
constexpr std::size_t StreamChunk = 1u << 18;

// How bad a status is, so that the worst one of a run is reported.
int Rank(int status) {
    switch (status) {
        case StatusOk: return 0;
        case StatusWarning: return 1;
        case StatusNoMatch: return 2;
        default: return 3;
    }
}

void Note(int& worst, int status) {
    if (Rank(status) > Rank(worst)) worst = status;
}

// The archive a name gives: the name itself, or with ".ZIP" when it has
// no extension and the bare name is no file. Empty when neither is there.
std::string FindArchive(const std::string& name) {
    std::string host = HostPathOf(name);
    if (IsRegularFile(host)) return host;
    if (LastComponent(name).find('.') != std::string::npos) return "";
    for (const char* ext : {".ZIP", ".zip"}) {
        host = HostPathOf(name + ext);
        if (IsRegularFile(host)) return host;
    }
    return "";
}

// A member a name asks for: compared as DOS compares names.
bool Matches(const std::string& pattern, const std::string& name) {
    if (HasWildcards(pattern)) return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    return DosUpper(pattern) == DosUpper(name);
}

// Why a member may not be written into the current directory; empty when
// it may. Only a plain file name is taken: anything that could name a
// folder, a drive or a place above is refused rather than cut down, so two
// members can never land on one name by accident.
std::string UnsafeReason(const std::string& name) {
    if (name.empty()) return "has no name";
    if (name.find_first_of("/\\") != std::string::npos) return "lies in a folder";
    if (name.find(':') != std::string::npos) return "names a drive";
    if (name == "." || name == "..") return "is no file name";
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // C0, DEL, and the C1 controls U+0080 to U+009F as UTF-8 (C2 80 to C2 9F).
        bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1) return "holds control characters";
    }
    return "";
}

// A member a Unix zip stored as a link, a folder or a device. A FIFO is
// what zip records for data it read from a pipe: an ordinary file's data.
bool IsSpecialMember(const unz_file_info64& info) {
    constexpr unsigned long UnixSystem = 3;
    if ((info.version >> 8) != UnixSystem) return false;
    unsigned type = (info.external_fa >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFIFO;
}

bool Exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 || errno != ENOENT;
}

time_t DosTimeOf(const tm_unz& t) {
    struct tm when {};
    when.tm_year = static_cast<int>(t.tm_year) - 1900;
    when.tm_mon = static_cast<int>(t.tm_mon);
    when.tm_mday = static_cast<int>(t.tm_mday);
    when.tm_hour = static_cast<int>(t.tm_hour);
    when.tm_min = static_cast<int>(t.tm_min);
    when.tm_sec = static_cast<int>(t.tm_sec);
    when.tm_isdst = -1;
    return mktime(&when);
}

// The member's stored bytes, read straight from the archive: minizip finds
// where they start, and copying them through it would only cost time.
struct RawData {
    int Fd = -1;
    std::uint64_t Position = 0, Left = 0;
};

// Reads the next `size` stored bytes; false when the archive ends early.
bool ReadRaw(RawData& raw, char* into, std::size_t size) {
    if (size > raw.Left) return false;
    while (size > 0) {
        ssize_t n = pread(raw.Fd, into, size, static_cast<off_t>(raw.Position));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
        raw.Position += static_cast<std::uint64_t>(n);
        raw.Left -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// Memory mapped for one member's bytes, unmapped when it goes. Mapped, the
// stored bytes are not copied and the inflated ones get their pages at
// once, rather than a fault at a time: for a cart of 1 MiB a tenth of the
// time PKUNZIP takes.
struct Mapping {
    char* Bytes = nullptr;
    void* Start = MAP_FAILED;
    std::size_t Length = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (Start != MAP_FAILED) munmap(Start, Length);
    }
};

// Room for `size` bytes; Bytes null when there is none.
void MapRoom(std::uint64_t size, Mapping& m) {
    m.Length = static_cast<std::size_t>(size ? size : 1);
    m.Start = mmap(nullptr, m.Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m.Start != MAP_FAILED) m.Bytes = static_cast<char*>(m.Start);
}

// The next `size` stored bytes, mapped where they lie in the archive (read
// into memory where the file cannot be mapped); false when the archive ends
// first. A file cut short while it is mapped ends the program with SIGBUS,
// its temporary removed.
bool MapRaw(RawData& raw, std::uint64_t size, Mapping& m) {
    struct stat st;
    if (size > raw.Left || fstat(raw.Fd, &st) != 0 || raw.Position + size > static_cast<std::uint64_t>(st.st_size))
        return false;
    std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::uint64_t from = raw.Position / page * page;
    m.Length = static_cast<std::size_t>(std::max<std::uint64_t>(raw.Position + size - from, 1));
    m.Start = mmap(nullptr, m.Length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, raw.Fd, static_cast<off_t>(from));
    if (m.Start != MAP_FAILED) {
        m.Bytes = static_cast<char*>(m.Start) + (raw.Position - from);
        return true;
    }
    MapRoom(size, m);
    return m.Bytes && ReadRaw(raw, m.Bytes, static_cast<std::size_t>(size));
}

// A buffer left uninitialised: it is filled before it is read.
std::unique_ptr<char[]> Buffer(std::uint64_t size) {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size ? size : 1]);
}

struct Unpacked {
    std::string Problem;  // why the data is damaged; empty when sound
    bool WriteFailed = false;
    std::uint32_t Crc = 0;
};

// Writes a member's data to `fd`: exactly its declared size, or it is
// damaged.
Unpacked WriteMember(RawData& raw, const unz_file_info64& info, int fd) {
    Unpacked result;
    auto write = [&](const char* data, std::size_t size) {
        result.Crc = static_cast<std::uint32_t>(libdeflate_crc32(result.Crc, data, size));
        if (!WriteAll(fd, data, size)) result.WriteFailed = true;
        return !result.WriteFailed;
    };
    std::uint64_t csize = info.compressed_size, usize = info.uncompressed_size;
    if (info.compression_method == 0) {
        if (csize != usize) {
            result.Problem = "its stored sizes disagree";
            return result;
        }
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(usize, StreamChunk));
        std::unique_ptr<char[]> buffer = Buffer(chunk);
        if (!buffer) {
            result.Problem = "out of memory";
            return result;
        }
        for (std::uint64_t left = usize; left > 0;) {
            std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk));
            if (!ReadRaw(raw, buffer.get(), part)) {
                result.Problem = "the archive ends inside it";
                return result;
            }
            if (!write(buffer.get(), part)) return result;
            left -= part;
        }
        return result;
    }
    if (csize <= WholeMemberLimit && usize <= WholeMemberLimit) {
        Mapping in, out;
        MapRoom(usize, out);
        std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        if (!out.Bytes || !inflater) {
            result.Problem = "out of memory";
            return result;
        }
        if (!MapRaw(raw, csize, in)) {
            result.Problem = "the archive ends inside it";
            return result;
        }
        // With no room for more, data that runs past the declared size fails.
        libdeflate_result r = libdeflate_deflate_decompress(inflater.get(), in.Bytes, csize, out.Bytes, usize, nullptr);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE) result.Problem = "it inflates past its declared size";
        else if (r == LIBDEFLATE_SHORT_OUTPUT) result.Problem = "it inflates short of its declared size";
        else if (r != LIBDEFLATE_SUCCESS) result.Problem = "its compressed data is invalid";
        else write(out.Bytes, usize);
        return result;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        result.Problem = "out of memory";
        return result;
    }
    std::vector<char> in(StreamChunk), out(StreamChunk);
    std::uint64_t inLeft = csize, written = 0;
    int r = Z_OK;
    while (r != Z_STREAM_END && result.Problem.empty() && !result.WriteFailed) {
        if (z.avail_in == 0) {
            if (inLeft == 0) {
                result.Problem = "its compressed data ends early";
                break;
            }
            std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(inLeft, in.size()));
            if (!ReadRaw(raw, in.data(), part)) {
                result.Problem = "the archive ends inside it";
                break;
            }
            inLeft -= part;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(part);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
            result.Problem = "its compressed data is invalid";
            break;
        }
        std::size_t got = out.size() - z.avail_out;
        if (written + got > usize) {
            result.Problem = "it inflates past its declared size";
            break;
        }
        written += got;
        write(out.data(), got);
    }
    inflateEnd(&z);
    if (result.Problem.empty() && !result.WriteFailed && written != usize)
        result.Problem = "it inflates short of its declared size";
    return result;
}

// Extracts the current member; the status says how it went.
int ExtractMember(unzFile uf, int archiveFd, const unz_file_info64& info, const std::string& raw,
                  const std::string& name) {
    std::string shown = PrintableName(name);
    std::string reason = UnsafeReason(raw);
    if (reason.empty()) reason = UnsafeReason(name);
    if (reason.empty() && IsSpecialMember(info)) reason = "is no plain file";
    std::string target = reason.empty() ? HostPathOf(name) : "";
    if (reason.empty() && target.empty()) reason = "is no valid DOS name";
    if (!reason.empty()) {
        std::printf("Refusing: %s (%s)\n", shown.c_str(), reason.c_str());
        return StatusWarning;
    }
    if (Exists(target)) {
        std::printf("Skipping: %s (file exists)\n", shown.c_str());
        return StatusWarning;
    }
    const char* unreadable = nullptr;
    if (info.flag & 1) unreadable = "it is encrypted";
    else if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        unreadable = "its compression method is not supported";
    // Opening the member checks its local header against the directory.
    int method = 0, level = 0;
    RawData data{archiveFd, 0, info.compressed_size};
    if (!unreadable && unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK)
        unreadable = "its local header is damaged";
    else if (!unreadable) {
        data.Position = unzGetCurrentFileZStreamPos64(uf);
        unzCloseCurrentFile(uf);
    }
    if (unreadable) {
        std::fprintf(stderr, "PKUNZIP: %s is damaged: %s\n", shown.c_str(), unreadable);
        return StatusDamaged;
    }
    TempFile temp;
    if (!CreateTempSibling(FolderOf(target), temp)) {
        std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
        return StatusWriteFailed;
    }
    Unpacked result = WriteMember(data, info, temp.Fd);
    if (result.Problem.empty() && !result.WriteFailed && result.Crc != info.crc)
        result.Problem = "its CRC-32 does not match";
    int status = StatusOk;
    if (result.WriteFailed) {
        std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
        status = StatusWriteFailed;
    } else if (!result.Problem.empty()) {
        std::fprintf(stderr, "PKUNZIP: %s is damaged: %s\n", shown.c_str(), result.Problem.c_str());
        status = StatusDamaged;
    }
    if (status == StatusOk) {
        fchmod(temp.Fd, NewFileMode());
        time_t when = DosTimeOf(info.tmu_date);
        struct timespec times[2] = {{when, 0}, {when, 0}};
        futimens(temp.Fd, times);
        if (!FinishTemp(temp, target, false, false)) {
            if (errno == EEXIST) {
                std::printf("Skipping: %s (file exists)\n", shown.c_str());
                status = StatusWarning;
            } else {
                std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
                status = StatusWriteFailed;
            }
        }
    }
    if (status != StatusOk) {
        DiscardTemp(temp);
        return status;
    }
    std::printf("  %s: %s\n", info.compression_method == 0 ? "Extracting" : "Inflating", shown.c_str());
    return StatusOk;
}

// What the command line asks for.
struct Arguments {
    Request Asked = Request::Work;
    std::string Archive;  // as given, perhaps without its .ZIP
    std::vector<std::string> Members;  // the members asked for; all when none is
};

// Empty when the command line is sound, else what standard error is to say
// of it. --help and --version count only as the first argument.
std::string ParseArguments(int argc, char** argv, Arguments& arguments) {
    arguments.Asked = AskedFirst(argc, argv);
    if (arguments.Asked != Request::Work) return "";
    if (argc < 2) return Usage;
    const std::string first = argv[1];
    if (first.size() > 1 && first[0] == '-') return "PKUNZIP: unknown option " + PrintableName(first) + "\n" + Usage;
    arguments.Archive = first;
    arguments.Members.assign(argv + 2, argv + argc);
    return "";
}

// The archive being extracted: minizip's view of it, a descriptor for its
// members' stored bytes, and its name as messages show it.
struct Source {
    unzFile Zip = nullptr;
    int Fd = -1;
    unz_global_info64 Global{};
    std::string Shown;
};

void CloseSource(Source& source) {
    if (source.Fd >= 0) close(source.Fd);
    if (source.Zip) unzClose(source.Zip);
    source = Source();
}

// Opens the archive a name gives, with its directory read, once it is
// certain that something may be extracted into the current directory. The
// status says how it went; anything but StatusOk was told on standard error
// and leaves nothing open.
int OpenSource(const std::string& name, Source& source) {
    source.Shown = PrintableName(name);
    const char* shown = source.Shown.c_str();
    std::string archive = FindArchive(name);
    if (archive.empty()) {
        std::fprintf(stderr, "PKUNZIP: Archive not found: %s\n", shown);
        return StatusNoArchive;
    }
    struct stat ast;
    if (stat(archive.c_str(), &ast) == 0 && ast.st_size == 0) {
        std::fprintf(stderr, "PKUNZIP: %s is empty, not a ZIP archive\n", shown);
        return StatusDamaged;
    }
    source.Zip = OpenArchive(archive);
    int status = StatusOk;
    if (!source.Zip && IsBareEndRecord(archive)) {
        std::fprintf(stderr, "PKUNZIP: No files found in %s: the archive is empty\n", shown);
        status = StatusNoMatch;
    } else if (!source.Zip || unzGetGlobalInfo64(source.Zip, &source.Global) != UNZ_OK) {
        std::fprintf(stderr, "PKUNZIP: %s is not a usable ZIP archive: %s\n", shown,
                     errno == EIO ? std::strerror(errno) : "no valid ZIP directory found");
        status = StatusDamaged;
    } else if (!FolderTakesChanges("")) {
        std::fprintf(stderr, "PKUNZIP: cannot extract here: the %s is read-only\n",
                     OnReadOnlyDrive("") ? "drive" : "folder");
        status = StatusWriteFailed;
    } else if ((source.Fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        std::fprintf(stderr, "PKUNZIP: cannot read %s: %s\n", shown, std::strerror(errno));
        status = StatusDamaged;
    } else if (source.Global.number_entry == 0) {
        std::fprintf(stderr, "PKUNZIP: No files found in %s: the archive is empty\n", shown);
        status = StatusNoMatch;
    }
    if (status != StatusOk) CloseSource(source);
    return status;
}

// Extracts every member the names ask for (all when none is named), in the
// archive's order, and tells of each name that found none. Returns the
// worst status of the run.
int ExtractMembers(Source& source, const std::vector<std::string>& wanted) {
    int worst = StatusOk;
    std::vector<bool> found(wanted.size(), false);
    std::uint64_t seen = 0;
    for (int r = unzGoToFirstFile(source.Zip); r == UNZ_OK; r = unzGoToNextFile(source.Zip)) {
        ++seen;
        unz_file_info64 info;
        char rawName[65536], extra[65536];
        if (unzGetCurrentFileInfo64(source.Zip, &info, rawName, sizeof rawName, extra, sizeof extra, nullptr, 0) !=
            UNZ_OK)
            break;
        std::string raw(rawName, std::min<std::size_t>(info.size_filename, sizeof rawName - 1));
        TakeZip64Sizes(std::string(extra, std::min<std::size_t>(info.size_file_extra, sizeof extra)), info);
        std::string member = HostName(raw, info.flag);
        bool take = wanted.empty();
        for (std::size_t w = 0; w < wanted.size(); ++w)
            if (Matches(wanted[w], member)) take = found[w] = true;
        if (take) Note(worst, ExtractMember(source.Zip, source.Fd, info, raw, member));
    }
    if (seen != source.Global.number_entry) {
        std::fprintf(stderr, "PKUNZIP: %s is damaged: its directory ends after %llu of %llu entries\n",
                     source.Shown.c_str(), static_cast<unsigned long long>(seen),
                     static_cast<unsigned long long>(source.Global.number_entry));
        Note(worst, StatusDamaged);
    }
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        if (found[w]) continue;
        std::printf("PKUNZIP: Warning! file %s not found in %s\n", PrintableName(wanted[w]).c_str(),
                    source.Shown.c_str());
        Note(worst, StatusNoMatch);
    }
    return worst;
}
}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const std::string wrong = ParseArguments(argc, argv, arguments);
    if (int status; !StartArchiver(Pkunzip, arguments.Asked, wrong, status)) return status;
    Source source;
    if (int status = OpenSource(arguments.Archive, source); status != StatusOk) return status;
    int worst = ExtractMembers(source, arguments.Members);
    CloseSource(source);
    return worst;
}
