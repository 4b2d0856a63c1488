// Fuzzes the preview cache's picture files: any bytes as a file in the
// cache. Reading one is never a crash; what reads as a picture is a whole
// one (every pixel, the header's bytes) and reads the same once written
// again; reading the file through the folder agrees with decoding its bytes,
// and takes it only under its own image's name.
#include <cstdint>
#include <string>

#include "platform/previewcache.h"
#include "support.h"

namespace {
std::string Folder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Folder = ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PreviewPicture picture;
    const bool decoded = DecodePreview(bytes, picture);
    if (decoded) {
        Require(picture.Pixels.size() == static_cast<std::size_t>(PreviewWidth) * PreviewHeight, "pixels missing");
        Require(picture.Header.size() == 0x150, "header bytes missing");
        for (std::uint32_t p : picture.Pixels) Require(p <= 0xFFFFFF, "a pixel beyond 24 bits");
        PreviewPicture again;
        Require(DecodePreview(EncodePreview(picture), again), "a picture written again does not read");
        Require(again.Crc == picture.Crc && again.ImageSize == picture.ImageSize && again.Frames == picture.Frames &&
                    again.Header == picture.Header && again.Pixels == picture.Pixels,
                "a picture written again reads otherwise");
    }
    // Under the name of the image the bytes claim, and of another.
    const std::uint32_t claimed =
        size >= 10 ? (data[6] | data[7] << 8 | data[8] << 16 | std::uint32_t(data[9]) << 24) : 0;
    WriteHostFile(Folder + "/" + PreviewFileName(claimed), bytes);
    WriteHostFile(Folder + "/" + PreviewFileName(claimed ^ 1), bytes);
    PreviewPicture read;
    Require(ReadPreview(Folder, claimed, read) == decoded, "reading the file disagrees with decoding it");
    Require(!ReadPreview(Folder, claimed ^ 1, read), "a picture read under another image's name");
    EmptyFolder(Folder);
    return 0;
}
