// Fuzzes the key-script parser of the headless console: any text is either
// taken or refused with a reason, never a crash.
#include <cstdint>
#include <string>

#include "platform/console_backend.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    bool taken = CheckKeyScript(std::string(reinterpret_cast<const char*>(data), size), why);
    Require(taken || !why.empty(), "a script refused without a reason");
    return 0;
}
