// Archives read through minizip from a few large reads; see reading.h.
#include "reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files.h"
#include "platform/cp437.h"

namespace {

// minizip looks for the directory's end records up to 64 KiB from the end,
// a few bytes at a time; the tail it searches is read at once. Elsewhere
// (a member's local header, a directory far from the end) it reads a
// small window at a time.
constexpr std::uint64_t TailSize = 128 * 1024;
// Also the size from which ReadCached bypasses the window and reads straight into the caller's
// buffer.
constexpr std::uint64_t WindowSize = 8 * 1024;

// One open archive, passed to minizip as its stream pointer: OpenCached creates it, CloseCached
// deletes it. Tail is filled at opening and stays unchanged; Window holds the bytes from
// WindowStart on and is replaced as reading moves along.
struct CachedFile {
    int Fd = -1;
    std::uint64_t Size = 0, Position = 0;
    std::vector<char> Tail;  // the file's last bytes
    std::vector<char> Window;
    std::uint64_t WindowStart = 0;
    // Set by a failed read and never reset, so ErrorCached keeps reporting it until the archive is
    // closed.
    bool Failed = false;
};

// Fills `into` with `size` bytes from `at`; false when the file ends first
// or a read fails (errno kept).
bool ReadAt(int fd, std::uint64_t at, char* into, std::size_t size) {
    while (size > 0) {
        // pread may return fewer bytes than asked, hence the loop. It leaves the descriptor's own
        // offset alone, so Position is the only position that counts.
        ssize_t n = pread(fd, into, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        at += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

voidpf ZCALLBACK OpenCached(voidpf, const void* name, int) {
    int fd = open(static_cast<const char*>(name), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    auto* file = new CachedFile;
    file->Fd = fd;
    file->Size = static_cast<std::uint64_t>(st.st_size);
    file->Tail.resize(static_cast<std::size_t>(std::min(file->Size, TailSize)));
    // A file of up to 128 KiB is held whole in Tail, and later reads of it never touch the disk.
    if (!ReadAt(fd, file->Size - file->Tail.size(), file->Tail.data(), file->Tail.size())) {
        // close may overwrite errno, which the caller of OpenArchive needs to learn why the read
        // failed.
        int saved = errno;
        close(fd);
        delete file;
        errno = saved;
        return nullptr;
    }
    return file;
}

uLong ZCALLBACK ReadCached(voidpf, voidpf stream, void* buffer, uLong size) {
    auto& file = *static_cast<CachedFile*>(stream);
    // Must come before the subtraction below, which is unsigned and would wrap when a seek has
    // gone past the end.
    if (file.Position >= file.Size) return 0;
    std::uint64_t want = std::min<std::uint64_t>(size, file.Size - file.Position);
    char* into = static_cast<char*>(buffer);
    std::uint64_t tailStart = file.Size - file.Tail.size();
    // With a Size of 1000000 the tail starts at 868928. A read from there on is served from
    // memory; one that starts earlier and runs into the tail goes through the branches below.
    if (file.Position >= tailStart) {
        std::memcpy(into, file.Tail.data() + (file.Position - tailStart), want);
    } else if (file.Position >= file.WindowStart && file.Position + want <= file.WindowStart + file.Window.size()) {
        std::memcpy(into, file.Window.data() + (file.Position - file.WindowStart), want);
    } else if (want >= WindowSize) {
        if (!ReadAt(file.Fd, file.Position, into, want)) {
            file.Failed = true;
            return 0;
        }
    } else {
        file.Window.resize(static_cast<std::size_t>(std::min(WindowSize, file.Size - file.Position)));
        file.WindowStart = file.Position;
        if (!ReadAt(file.Fd, file.Position, file.Window.data(), file.Window.size())) {
            // The buffer may be partly overwritten; emptied, it cannot serve a later read with
            // wrong bytes.
            file.Window.clear();
            file.Failed = true;
            return 0;
        }
        want = std::min<std::uint64_t>(want, file.Window.size());
        std::memcpy(into, file.Window.data(), want);
    }
    file.Position += want;
    return static_cast<uLong>(want);
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellCached(voidpf, voidpf stream) { return static_cast<CachedFile*>(stream)->Position; }

// The sum is unsigned and wraps, so a negative offset converted to unsigned still moves back. No
// bound is checked here: ReadCached returns 0 bytes for a position at or past the end.
long ZCALLBACK SeekCached(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto& file = *static_cast<CachedFile*>(stream);
    std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? file.Position
        : origin == ZLIB_FILEFUNC_SEEK_END                ? file.Size
                                                          : 0;
    file.Position = base + offset;
    return 0;
}

int ZCALLBACK CloseCached(voidpf, voidpf stream) {
    auto* file = static_cast<CachedFile*>(stream);
    int result = close(file->Fd);
    delete file;
    return result;
}

int ZCALLBACK ErrorCached(voidpf, voidpf stream) { return static_cast<CachedFile*>(stream)->Failed ? 1 : 0; }

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : Utf8SequenceLength(s, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

unzFile OpenArchive(const std::string& host) {
    zlib_filefunc64_def io = {OpenCached, ReadCached,  WriteNothing, TellCached,
                              SeekCached, CloseCached, ErrorCached,  nullptr};
    // Cleared so that a nonzero errno after a null result stems from this opening, not from an
    // earlier call.
    errno = 0;
    return unzOpen2_64(host.c_str(), &io);
}

void TakeZip64Sizes(const std::string& extra, unz_file_info64& info) {
    constexpr std::uint64_t Marker = 0xFFFFFFFFu;
    auto value = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        // Little-endian, highest byte first into `v`: bytes 34 12 give 0x1234. The cast keeps
        // bytes from 0x80 on from being sign-extended.
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(extra[at + k]);
        return v;
    };
    // Each block is a 2-byte id, a 2-byte length and that many bytes of data. A block running past
    // the end stops the walk with the sizes unchanged.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        std::uint64_t id = value(at, 2), size = value(at + 2, 2);
        std::size_t field = at + 4, end = field + size;
        if (end > extra.size()) return;
        if (id == 1) {
            // The order is the format's: uncompressed size first, each present only if its 32-bit
            // field holds the marker. If only the compressed size does, the first 8 bytes are that
            // one.
            for (ZPOS64_T* wanted : {&info.uncompressed_size, &info.compressed_size}) {
                if (*wanted != Marker) continue;
                if (field + 8 > end) return;
                *wanted = value(field, 8);
                field += 8;
            }
            return;
        }
        at = end;
    }
}

bool IsBareEndRecord(const std::string& host) {
    unsigned char head[12] = {};
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Bytes 8 to 11 are the two member counts, on this disk and in total; both must be zero. A
    // file shorter than 12 bytes fails the length test.
    bool bare = read(fd, head, sizeof head) == sizeof head && std::memcmp(head, "PK\x05\x06", 4) == 0 && head[8] == 0 &&
        head[9] == 0 && head[10] == 0 && head[11] == 0;
    close(fd);
    return bare;
}

std::string HostName(const std::string& raw, unsigned long flag) {
    if ((flag & 0x800) || ValidUtf8(raw)) return raw;
    std::string name;
    for (unsigned char c : raw) {
        char utf8[4];
        // ASCII bytes are copied as they are; others become one to four bytes through their CP437
        // character. Byte 0x81, "ü", turns into C3 BC. The count argument fills `utf8` before
        // append reads it.
        name.append(utf8, c < 0x80 ? (utf8[0] = static_cast<char>(c), 1) : EncodeUtf8(Cp437Glyph(c), utf8));
    }
    return name;
}
