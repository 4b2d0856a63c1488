// Fuzzes the colour scheme file vgbskeme.dat: any bytes as the file, read
// record by record, and the picker loading it on the headless console. Every
// record decodes into fields that fit (a name of up to 255 characters, colours
// of up to six), decoding what encoding gives is the same scheme again, a
// trailing part shorter than a record is no entry, and the scheme picked is
// the very record of its row; the file is never changed by picking.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "schemes/scheme.h"
#include "support.h"

namespace {
std::string Drive;

bool SameScheme(const ColourScheme& a, const ColourScheme& b) {
    if (a.SchemeName.View() != b.SchemeName.View()) return false;
    for (int c = 0; c < SchemeColourCount; ++c)
        if (a.Colours[c].View() != b.Colours[c].View()) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Drive = StartHeadlessScratchDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the record picked; the rest is the file.
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t records = file.size() / SchemeRecordSize;
    for (std::size_t r = 0; r < records; ++r) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data() + r * SchemeRecordSize);
        ColourScheme scheme = DecodeScheme(bytes);
        Require(scheme.SchemeName.Len() <= 255, "a name longer than its field");
        for (const ColourValue& colour : scheme.Colours) Require(colour.Len() <= 6, "a colour longer than its field");
        std::uint8_t again[SchemeRecordSize];
        EncodeScheme(scheme, again);
        Require(SameScheme(DecodeScheme(again), scheme), "a scheme does not survive encoding");
    }
    if (records == 0) return 0;  // Enter would define a scheme of one's own

    WriteHostFile(Drive + "/vgbskeme.dat", file);
    std::size_t down = data[0] % records;
    // Down past the end stops on "Enter your own", the entry after the last
    // whole record; from there Up to the row wanted.
    std::string keys;
    for (std::size_t i = 0; i <= records; ++i) keys += "<Down>";
    for (std::size_t i = down; i < records; ++i) keys += "<Up>";
    ConsoleStop();
    setenv("CARTIX_KEYS", (keys + "<Enter>").c_str(), 1);
    ConsoleStart();
    ColourScheme picked;
    PickScheme(picked, "C:\\");
    const auto* chosen = reinterpret_cast<const std::uint8_t*>(file.data() + down * SchemeRecordSize);
    Require(SameScheme(picked, DecodeScheme(chosen)), "the scheme picked is not the record of its row");
    std::string after;
    Require(ReadHostFile(Drive + "/vgbskeme.dat", after) && after == file, "picking changed the scheme file");
    return 0;
}
