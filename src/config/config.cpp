// Reading cartix.cfg at start-up, or making a new one through the
// questionnaire when it is missing or bad.
#include "config/config.h"

#include <array>

#include "config/questionnaire.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "progress/files.h"
#include "progress/state.h"
#include "textui/keyboard.h"

bool ReadConfigRecord(CartixConfig& config, std::size_t& bytes) {
    bytes = 0;
    if (!State.ConfigFound) return false;
    // Found by the search but gone since: passed over as good, nothing read.
    if (!FileExists(State.ConfigDir + "cartix.cfg")) return true;
    std::string path = (State.ConfigDir + "CARTIX.CFG").Str();
    int handle = -1;
    CheckIo(DosOpen(path, OpenReadWrite, handle), "opening " + path);
    std::array<std::uint8_t, ConfigRecordSize> record{};
    int code = DosRead(handle, record.data(), record.size(), bytes);
    if (code != DosOk) {
        DosClose(handle);
        RaiseIoError(code, "reading " + path);
    }
    bool whole = bytes == record.size();
    if (whole) config = DecodeConfig(record.data());
    CheckIo(DosClose(handle), "closing " + path);
    return whole;
}

void ReadConfig(CartixConfig& config) {
    std::size_t bytes = 0;
    bool good = ReadConfigRecord(config, bytes);
    WriteTextLine(config.PkunzipPath.View());
    WriteTextLine(config.PkzipPath.View());
    WriteTextLine(config.EmulatorPath.View());
    if (!State.QuickMode) ReadLine();
    if (!good) {
        WriteTextLine("Bad or missing CARTIX.CFG ...");
        WriteTextLine("Creating new CARTIX.CFG ... Hit Enter to continue");
        WaitForEnter();
        AskConfig(config);
    }
}
