// The preview cache: each cart's own picture, made by cartix-preview and read
// by Cartix, one small file per cart image in a per-user folder, named by the
// image's CRC-32. Needs neither the console nor libmgba.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int PreviewWidth = 160;
inline constexpr int PreviewHeight = 144;
// The cache never holds more than this, the oldest pictures made going first.
inline constexpr std::uint64_t PreviewCacheLimit = 64u << 20;

struct PreviewPicture {
    std::uint32_t Crc = 0;  // the image's CRC-32, the picture's key
    std::uint32_t ImageSize = 0;  // the image's size in bytes
    std::uint32_t Frames = 0;  // the frames the core ran, keys never pressed; this is the last
    std::string Header;  // the image's first 0x150 bytes, for ReadCartHeader
    std::vector<std::uint32_t> Pixels;  // PreviewWidth x PreviewHeight, rows top first, 0x00BBGGRR
};

// How cartix-preview ends (its exit status); ended by a signal (128 + N), the
// core took its process down, which counts as PreviewCoreFailed.
enum PreviewMakerStatus {
    PreviewMade = 0,  // the picture is in the cache
    // No such image: the file or archive cannot be read, the member is not in
    // it, or the image is no Game Boy image, is over 8 MiB or is not the
    // CRC-32 given.
    PreviewNoImage = 1,
    PreviewUsage = 2,  // the command line was wrong
    PreviewCoreFailed = 3,  // the core would not run the image, or was cut off at the time limit
    PreviewNotStored = 4,  // the picture could not be written into the cache
};

// The cache folder: $XDG_CACHE_HOME/cartix/preview, by default (no absolute
// XDG_CACHE_HOME) ~/.cache/cartix/preview. Empty when no home is known.
std::string PreviewCacheFolder();
// Creates the folder and any missing parent, each 0700. False with errno set.
bool MakePreviewCacheFolder(const std::string& folder);
// The picture file of an image: 8 upper-case hex digits and ".preview".
std::string PreviewFileName(std::uint32_t crc);

// The bytes of a picture file, and back. Decoding takes only a whole picture
// of this version: anything short, damaged, longer or of another version is
// no picture (false, `picture` unspecified).
std::string EncodePreview(const PreviewPicture& picture);
bool DecodePreview(std::string_view bytes, PreviewPicture& picture);

// Writes the picture into the folder through a temporary sibling renamed
// into place, so a reader sees the whole file or none. False with errno set.
bool WritePreview(const std::string& folder, const PreviewPicture& picture);
// Whether a picture file of the image is there, without reading it: the cheap
// test of which carts still want one. A file that turns out damaged is found
// by ReadPreview, and making the picture again replaces it.
bool PreviewInCache(const std::string& folder, std::uint32_t crc);
// The image's picture; false when there is none, or the file is no whole
// picture of that image. Never blocks on a file that is no plain file.
bool ReadPreview(const std::string& folder, std::uint32_t crc, PreviewPicture& picture);

// Removes the pictures made first until the folder's pictures take at most
// `limit` bytes of disk, and temporaries a run ended before finishing. Other
// files are left alone.
void TrimPreviewCache(const std::string& folder, std::uint64_t limit = PreviewCacheLimit);
