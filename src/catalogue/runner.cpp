// Starting the outside programs: PKUNZIP and PKZIP quietly, found along
// PATH with their standard output on NUL and the program's screen kept, and
// the command interpreter with the memory above the heap handed back to DOS.
#include "catalogue/runner.h"

#include <string>

#include "platform/dos.h"
#include "platform/exec.h"

bool OutputRedirected = false;

void RunQuiet(std::string_view programName, std::string_view arguments) {
    // With its output on NUL the child keeps the program's screen, and what it
    // writes to its error output is shown there; should NUL fail, it writes
    // on the terminal, handed back to it.
    bool redirected = RedirectOutput("NUL");
    std::string located = DosFindFileAlongPath(std::string(programName));
    if (!located.empty()) DosExec(located, std::string(arguments));
    if (redirected) RestoreOutput();
}

std::int16_t RunShell(std::string_view commandText) {
    if (FreeHeapBytes() < 4096) return ErrNotEnoughMemory;
    int result = DosResizeProgramBlock(true);
    if (result != DosOk) return static_cast<std::int16_t>(result);
    HandBackVectors();
    std::string comspec = DosGetEnv("COMSPEC");
    if (!comspec.empty()) DosExec(comspec, std::string(commandText));
    TakeOverVectors();
    return static_cast<std::int16_t>(DosResizeProgramBlock(false));
}

bool RedirectOutput(std::string_view fileName) {
    std::string name(fileName.substr(0, 79));
    int handle = -1;
    if (DosCreate(name, handle) != DosOk) return false;
    if (DosForceDup(handle, 1) != DosOk) {
        DosClose(handle);
        return false;
    }
    DosClose(handle);
    OutputRedirected = true;
    return true;
}

void RestoreOutput() {
    if (!OutputRedirected) return;
    int handle = -1;
    if (DosOpen("CON", OpenWrite, handle) != DosOk) return;
    DosForceDup(handle, 1);
    DosClose(handle);
    OutputRedirected = false;
}
