// The preview cache's folder, file format, reading, writing and trim.
#include "platform/previewcache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "platform/cartheader.h"

namespace {

// A picture file, version 1, little-endian: the magic "CXPV", the version
// (2 bytes), the image's CRC-32, its size, the frames run and the length of
// the zlib stream that follows to the end of the file. The stream holds the
// image's header bytes, then the pixels as red, green and blue bytes.
constexpr char Magic[4] = {'C', 'X', 'P', 'V'};
constexpr std::uint16_t FormatVersion = 1;
constexpr std::size_t FixedPart = 22;
constexpr std::size_t PixelCount = static_cast<std::size_t>(PreviewWidth) * PreviewHeight;
constexpr std::size_t RawLength = SmallestCartImage + PixelCount * 3;

constexpr std::string_view Extension = ".preview";
constexpr std::size_t NameLength = 8 + Extension.size();
// A temporary older than this is left from a run that was killed while writing.
constexpr time_t StaleSeconds = 600;

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}
std::uint32_t Get(std::string_view bytes, std::size_t at, int length) {
    std::uint32_t v = 0;
    for (int i = length - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The longest file a picture can be: its stream at zlib's worst.
std::size_t LongestFile() { return FixedPart + compressBound(RawLength); }

bool IsPictureName(std::string_view name) {
    if (name.size() != NameLength || name.substr(8) != Extension) return false;
    for (char c : name.substr(0, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A picture's name, a dot and the six characters mkstemp chose.
bool IsTemporaryName(std::string_view name) {
    return name.size() == NameLength + 7 && name[NameLength] == '.' && IsPictureName(name.substr(0, NameLength));
}

std::string Joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

std::string PreviewCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is not valid and is ignored.
    if (cache && cache[0] == '/') return Joined(cache, "cartix/preview");
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        home = entry->pw_dir;
    }
    return home.empty() ? std::string() : Joined(home, ".cache/cartix/preview");
}

bool MakePreviewCacheFolder(const std::string& folder) {
    // Nothing is tried where the folder is there already, the usual case.
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    std::size_t end = folder.find_last_not_of('/');
    std::size_t slash = end == std::string::npos ? std::string::npos : folder.rfind('/', end);
    if (slash != std::string::npos && slash > 0 && !MakePreviewCacheFolder(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0700) == 0 ||
        (errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::string PreviewFileName(std::uint32_t crc) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(crc));
    return name + std::string(Extension);
}

std::string EncodePreview(const PreviewPicture& picture) {
    std::string raw = picture.Header;
    raw.resize(SmallestCartImage, '\0');
    raw.reserve(RawLength);
    for (std::size_t i = 0; i < PixelCount; ++i) {
        std::uint32_t p = i < picture.Pixels.size() ? picture.Pixels[i] : 0;
        raw += static_cast<char>(p & 0xFF);
        raw += static_cast<char>((p >> 8) & 0xFF);
        raw += static_cast<char>((p >> 16) & 0xFF);
    }
    uLongf packedLength = compressBound(RawLength);
    std::string packed(packedLength, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(raw.data()),
              RawLength, Z_BEST_COMPRESSION);
    packed.resize(packedLength);

    std::string out(Magic, sizeof Magic);
    Put16(out, FormatVersion);
    Put32(out, picture.Crc);
    Put32(out, picture.ImageSize);
    Put32(out, picture.Frames);
    Put32(out, static_cast<std::uint32_t>(packed.size()));
    return out + packed;
}

bool DecodePreview(std::string_view bytes, PreviewPicture& picture) {
    if (bytes.size() < FixedPart || bytes.substr(0, 4) != std::string_view(Magic, 4)) return false;
    if (Get(bytes, 4, 2) != FormatVersion || Get(bytes, 18, 4) != bytes.size() - FixedPart) return false;
    std::string raw(RawLength, '\0');
    uLongf rawLength = RawLength;
    uLong packedLength = bytes.size() - FixedPart;
    // The stream must fill the picture exactly and end where the file ends.
    if (uncompress2(reinterpret_cast<Bytef*>(raw.data()), &rawLength,
                    reinterpret_cast<const Bytef*>(bytes.data() + FixedPart), &packedLength) != Z_OK ||
        rawLength != RawLength || packedLength != bytes.size() - FixedPart)
        return false;
    picture.Crc = Get(bytes, 6, 4);
    picture.ImageSize = Get(bytes, 10, 4);
    picture.Frames = Get(bytes, 14, 4);
    picture.Header = raw.substr(0, SmallestCartImage);
    picture.Pixels.resize(PixelCount);
    const unsigned char* rgb = reinterpret_cast<const unsigned char*>(raw.data()) + SmallestCartImage;
    for (std::size_t i = 0; i < PixelCount; ++i, rgb += 3)
        picture.Pixels[i] = rgb[0] | static_cast<std::uint32_t>(rgb[1]) << 8 | static_cast<std::uint32_t>(rgb[2]) << 16;
    return true;
}

bool WritePreview(const std::string& folder, const PreviewPicture& picture) {
    const std::string path = Joined(folder, PreviewFileName(picture.Crc));
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string bytes = EncodePreview(picture);
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0) at += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else {
            if (n == 0) errno = EIO;
            written = false;
        }
    }
    if (close(fd) != 0) written = false;
    if (written && rename(temp.c_str(), path.c_str()) == 0) return true;
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
}

bool PreviewInCache(const std::string& folder, std::uint32_t crc) {
    struct stat st {};
    return stat(Joined(folder, PreviewFileName(crc)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadPreview(const std::string& folder, std::uint32_t crc, PreviewPicture& picture) {
    // Opened without waiting, so a FIFO in its place never blocks the reader.
    int fd = open(Joined(folder, PreviewFileName(crc)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::string bytes;
    bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= LongestFile();
    if (whole) {
        // One byte more than the file was: a file that grew is no picture either.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        ssize_t n;
        while ((n = read(fd, bytes.data() + got, bytes.size() - got)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (got += static_cast<std::size_t>(n)) == bytes.size()) break;
        }
        whole = n == 0;
        bytes.resize(got);
    }
    close(fd);
    return whole && DecodePreview(bytes, picture) && picture.Crc == crc;
}

void TrimPreviewCache(const std::string& folder, std::uint64_t limit) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    struct Picture {
        timespec Made;
        std::string Name;
        std::uint64_t Bytes;
    };
    std::vector<Picture> pictures;
    std::uint64_t total = 0;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        bool picture = IsPictureName(name);
        if (!picture && !IsTemporaryName(name)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!picture) {
            if (now - st.st_mtim.tv_sec > StaleSeconds) unlinkat(dirfd(dir), entry->d_name, 0);
            continue;
        }
        // What the file takes on disk, which is what the limit is for.
        std::uint64_t bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
        pictures.push_back({st.st_mtim, std::string(name), bytes});
        total += bytes;
    }
    if (total > limit) {
        std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
            return std::tie(a.Made.tv_sec, a.Made.tv_nsec, a.Name) < std::tie(b.Made.tv_sec, b.Made.tv_nsec, b.Name);
        });
        for (const Picture& p : pictures) {
            if (total <= limit) break;
            // Another run may have removed it first; either way it is gone.
            unlinkat(dirfd(dir), p.Name.c_str(), 0);
            total -= p.Bytes;
        }
    }
    closedir(dir);
}
