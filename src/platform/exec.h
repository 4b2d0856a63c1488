// Child programs: load and execute a program named by a DOS path with a
// command tail cut at blanks (never a shell), in the host directory of the
// current DOS directory, with the DOS view passed on in its environment.
#pragma once

#include <cstdint>
#include <string>

// How the console stands while a child runs.
enum class ChildScreen {
    // The terminal is handed back to the child (the program's screen left,
    // the terminal's modes restored) and taken again, with a full repaint,
    // once it has ended.
    HandedBack,
    // For a child whose output (DOS handle 1) goes to NUL: the program's
    // screen is kept, and what the child writes to its error output is
    // written there at the cursor once it has ended, as DOS would have shown it.
    Kept,
};

// 4B00h. Returns DOS error 2 when the program cannot be found, 11 when it
// is no executable, DosOk when it ran (whatever its own exit code). The
// console stands around the child as `screen` says; a program refused before
// anything starts (the errors DosProgramRunnable gives) leaves it as it is.
int DosExec(const std::string& program, const std::string& tail, ChildScreen screen);
// Whether DosExec would start the program, without starting it: the same
// DOS error it would return before running it, and the host file the name
// leads to (empty when it leads nowhere).
int DosProgramRunnable(const std::string& program, std::string& host);
// 4Dh: the exit code of the last child.
int DosChildExitCode();
// True when the DOS path names an existing file that is neither a directory
// nor a volume label (43h).
bool DosIsFile(const std::string& path);
// The name itself when it names a file, else the first of its PATH
// candidates that does; empty when none does.
std::string DosFindFileAlongPath(const std::string& name);

// Forgets the last child's exit code and the program last found, as at start.
void ResetChildPrograms();

// The free memory the program reports, in bytes: what the screens show and
// what the shell runner's 4096-byte test reads. A constant, as memory is no
// concern here; CARTIX_FREE_MEMORY sets it for tests.
std::int32_t ReportedFreeMemory();
