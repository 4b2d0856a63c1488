// The progress log and the small file and keyboard helpers many parts share.
#pragma once

#include <string_view>

#include "textui/text.h"

enum class LogLevel { Normal, Debug };

// Shows and records a progress message as the switches decide.
void ProgressLog(std::string_view message, LogLevel level = LogLevel::Normal);
inline void LogDebug(std::string_view message) { ProgressLog(message, LogLevel::Debug); }
// True when the file opens for reading and writing (for reading only on a
// CD-ROM drive); a directory, a read-only file and an empty name are absent.
bool FileExists(std::string_view name);
void DeleteIfExists(std::string_view name);
// `name` in the DOS folder `folder`, with one backslash between.
Text FileInFolder(std::string_view folder, std::string_view name);
// The name up to and including its first dot; empty without a dot.
Text StemWithDot(std::string_view name);
// Reads and discards every waiting key; never waits.
void FlushKeyboard();
// Reads keys until Enter (13) or line feed (10).
void WaitForEnter();
// The 440 Hz, 5 ms beep of a refused key or a failed change of directory.
void ShortBeep();
// One key as a character; an extended key (0 and its scan code) is read whole
// and counts as KeyExtended, so its scan code is never taken as a key of its own.
std::uint8_t ReadWholeKey();
// The debug build's wait after a child: any key, with the child's output still
// on view; an extended key is read whole, so it is not taken as a command.
void WaitKeyOverChildOutput();
// Writes a line straight to the screen, whatever the switches.
void ScreenLine(std::string_view text);
