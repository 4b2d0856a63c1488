// Child programs: load and execute a program named by a DOS path with a
// command tail cut at blanks (never a shell), in the host directory of the
// current DOS directory, with the DOS view passed on in its environment.
#pragma once

#include <cstdint>
#include <string>

// 4B00h. Returns DOS error 2 when the program cannot be found, 11 when it
// is no executable, DosOk when it ran (whatever its own exit code). The
// console is handed back around the child if the caller has not done so,
// except for a quiet child, one whose output (DOS handle 1) goes to NUL: it
// keeps the program's screen, and what it writes to its error output is
// written there at the cursor once it has ended, as DOS would have shown it.
int DosExec(const std::string& program, const std::string& tail);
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

// Forgets the last child's exit code and any hand-back, as at start.
void ResetChildPrograms();

// Handing the console back to the host terminal around a child ("the
// interrupt vectors") and taking it again, with a full repaint after.
void HandBackVectors();
void TakeOverVectors();

// Memory figures: the heap's total free bytes (settable for tests through
// CARTIX_FREE_MEMORY), and the resize of the program's memory block that the
// shell runner asks for (always granted here).
std::int32_t FreeHeapBytes();
int DosResizeProgramBlock(bool shrink);
