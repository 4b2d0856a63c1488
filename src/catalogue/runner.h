// Starting the outside programs: every child the program starts (PKUNZIP,
// PKZIP, the command interpreter, the emulator) goes through RunChildProgram.
#pragma once

#include <cstdint>
#include <string_view>

// How a child's output is seen.
enum class ChildOutput {
    // Its output on NUL: the program's screen is kept, and what the child
    // writes to its error output is shown there once it has ended. Should NUL
    // fail, the child writes on the terminal, handed back to it.
    Quiet,
    // Its output on the terminal, handed back to it while the child runs;
    // the program's screen is drawn again afterwards.
    InView,
};
// Where the program is looked for: exactly as named, or, when that names no
// file, along the DOS PATH.
enum class ProgramSearch { AsNamed, AlongPath };

// Starts the program named by a DOS path with `tail` as its command tail and
// waits for it to end. A program that is not found or cannot be started,
// and the child's exit code, go unreported: callers look at what it should
// have left on disk.
void RunChildProgram(std::string_view program, std::string_view tail, ChildOutput output, ProgramSearch search);

// PKUNZIP and PKZIP in normal operation: quiet, found along PATH.
void RunQuiet(std::string_view programName, std::string_view arguments);
// A command line through the command interpreter (COMSPEC), in view. 8 when
// the reported free memory is below 4096 bytes (then nothing runs), else 0,
// whatever became of the interpreter.
std::int16_t RunShell(std::string_view commandText);
bool RedirectOutput(std::string_view fileName);
void RestoreOutput();
// True while standard output is redirected by RedirectOutput.
extern bool OutputRedirected;
