// The progress log, and the emptying of the keyboard buffer.
#include "progress/progress.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "progress/state.h"

namespace {
void WriteDebugLogLine(std::string_view message) {
    // A debug log that could not be created fails at its first message.
    if (State.DebugLog < 0)
        RaiseIoError(State.DebugLogError ? State.DebugLogError : ErrInvalidHandle, "C:\\TESTING.TST");
    CheckIo(DosWriteLine(State.DebugLog, message), "writing C:\\TESTING.TST");
}
}  // namespace

void ProgressLog(std::string_view message, LogLevel level) {
    if (State.LogSilenced) return;
    if (level == LogLevel::Normal || State.DebugMode) WriteTextLine(message);
    if (State.DebugLogFile) WriteDebugLogLine(message);
}

void FlushKeyboard() {
    while (KeyPressed()) ReadKey();
}
