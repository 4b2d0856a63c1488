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

void ReadConfig(CartixConfig& config) {
    bool good = State.ConfigFound;
    if (good && FileExists(State.ConfigDir + "cartix.cfg")) {
        std::string path = (State.ConfigDir + "CARTIX.CFG").Str();
        int handle = -1;
        CheckIo(DosOpen(path, OpenReadWrite, handle), "opening " + path);
        std::array<std::uint8_t, ConfigRecordSize> record{};
        std::size_t done = 0;
        int code = DosRead(handle, record.data(), record.size(), done);
        if (code != DosOk) {
            DosClose(handle);
            RaiseIoError(code, "reading " + path);
        }
        if (done == record.size()) config = DecodeConfig(record.data());
        else good = false;
        CheckIo(DosClose(handle), "closing " + path);
    }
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
