// The progress log, and the file and keyboard helpers that many parts share.
#include "control/progress.h"

#include "control/state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "platform/keys.h"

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

bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    std::string path(name);
    // Files on a CD-ROM can only be read, so the test opens them for reading there.
    int mode = DosIsCdromDrive(DosDriveOfPath(name)) ? OpenRead : OpenReadWrite;
    int handle = -1;
    if (DosOpen(path, mode, handle) != DosOk) return false;
    CheckIo(DosClose(handle), "closing " + path);
    return true;
}

void DeleteIfExists(std::string_view name) {
    if (!FileExists(name)) return;
    std::string path(name);
    CheckIo(DosErase(path), "erasing " + path);
}

Text StemWithDot(std::string_view name) {
    auto dot = name.find('.');
    if (dot == std::string_view::npos) return Text();
    return Text(name.substr(0, dot + 1));
}

void FlushKeyboard() {
    while (KeyPressed()) ReadKey();
}

void WaitForEnter() {
    while (true) {
        std::uint8_t key = ReadKey();
        if (IsEnterKey(key)) return;
    }
}

Text FileInFolder(std::string_view folder, std::string_view name) {
    Text path(folder);
    if (path.At(path.Len()) != '\\') path += '\\';
    path += name;
    return path;
}

void ShortBeep() {
    Sound(440);
    Delay(5);
    NoSound();
}

std::uint8_t ReadWholeKey() {
    std::uint8_t key = ReadKey();
    if (key == KeyExtended) ReadKey();
    return key;
}

void WaitKeyOverChildOutput() {
    if (ReadKeyOverChildOutput() == KeyExtended) ReadKey();
}

void ScreenLine(std::string_view text) { WriteTextLine(text); }
