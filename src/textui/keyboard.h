// Keyboard and speaker helpers of the text screens: waiting for Enter,
// reading a key whole, the short beep, and the debug wait over a child's
// output.
#pragma once

#include <cstdint>

// Reads keys until Enter (13) or line feed (10).
void WaitForEnter();
// The 440 Hz, 5 ms beep of a refused key or a failed change of directory.
void ShortBeep();
// One key as a character; an extended key (0 and its scan code) is read whole
// and counts as KeyExtended, so its scan code is never taken as a key of its own.
std::uint8_t ReadWholeKey();
// The debug build's wait after a child: any key, with the child's output still
// on view; an extended key is read whole, so it is not taken as a command.
void DebugWaitAfterChild();
