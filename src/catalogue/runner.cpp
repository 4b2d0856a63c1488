// Starting the outside programs: one runner for every child, quiet (its
// output on NUL and the program's screen kept) or in view (the terminal
// handed back to it), found as named or along PATH; PKUNZIP and PKZIP run
// quietly, the command interpreter in view.
#include "catalogue/runner.h"

#include <string>

#include "platform/dos.h"
#include "platform/exec.h"

bool OutputRedirected = false;

void RunChildProgram(std::string_view program, std::string_view tail, ChildOutput output, ProgramSearch search) {
    bool quiet = output == ChildOutput::Quiet && RedirectOutput("NUL");
    std::string located =
        search == ProgramSearch::AlongPath ? DosFindFileAlongPath(std::string(program)) : std::string(program);
    if (!located.empty()) DosExec(located, std::string(tail), quiet ? ChildScreen::Kept : ChildScreen::HandedBack);
    if (quiet) RestoreOutput();
}

void RunQuiet(std::string_view programName, std::string_view arguments) {
    RunChildProgram(programName, arguments, ChildOutput::Quiet, ProgramSearch::AlongPath);
}

std::int16_t RunShell(std::string_view commandText) {
    if (ReportedFreeMemory() < 4096) return ErrNotEnoughMemory;
    std::string comspec = DosGetEnv("COMSPEC");
    if (!comspec.empty()) RunChildProgram(comspec, commandText, ChildOutput::InView, ProgramSearch::AsNamed);
    return DosOk;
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
