// Fuzzes the decoding of cartix.cfg's record: any 1032 bytes decode, and
// encoding the decoded record gives back the very bytes that were read, so
// writing the configuration back never changes what the program did not.
#include <array>
#include <cstdint>
#include <cstring>

#include "config/config.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, ConfigRecordSize> record{};
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    CartixConfig config = DecodeConfig(record.data());
    Require(EncodeConfig(config) == record, "the record does not survive a round trip");
    for (const auto* path : {&config.EmulatorPath, &config.PkunzipPath, &config.PkzipPath})
        Require(path->Len() <= 255, "a path longer than its field");
    return 0;
}
