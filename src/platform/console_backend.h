// Inside the console: the one record the console keeps (the virtual screen,
// the window, the cursor, the colours, the keyboard buffer and the mouse
// driver's state), and the two backends that show it and feed it input.
#pragma once

#include <cstdint>
#include <cwchar>
#include <deque>
#include <string>

#include "platform/console.h"

enum class ConsoleBackend { None, Headless, Terminal };

struct ConsoleRecord {
    ConsoleBackend Backend = ConsoleBackend::None;
    std::uint16_t Cells[ScreenRows][ScreenColumns] = {};  // attribute << 8 | character
    bool Dirty = true;  // cells changed since the terminal last showed them
    int WindowX1 = 1, WindowY1 = 1, WindowX2 = ScreenColumns, WindowY2 = ScreenRows;
    int CursorX = 1, CursorY = 1;  // screen cell, 1-based
    std::uint8_t Attribute = 0x07;
    int Beeps = 0;

    // The BIOS keyboard buffer, and whether the last KeyPressed found it
    // empty with no key read since.
    std::deque<std::uint8_t> Keys;
    bool LastLookEmpty = false;
    // The scan code of an extended key whose 0 ReadKey has returned. It waits
    // outside the buffer, so a line read never takes it; the next ReadKey does.
    int PendingScanCode = -1;

    // The INT 33h driver: position in driver units (8 per text cell), limits,
    // the show counter (0 = shown), the left button.
    bool MouseAvailable = false;
    int MouseX = 0, MouseY = 0;
    int MouseMinX = 0, MouseMaxX = 639, MouseMinY = 0, MouseMaxY = 199;
    int MouseShowCount = -1;
    bool MouseHeld = false;     // the button is down now
    bool MousePressed = false;  // went down since the last button read
    int MouseReadsSincePoll = 0;  // function-3 reads since the last keyboard poll
};

extern ConsoleRecord Console;

// Shared by the backends.
bool MousePointerShown();
// Moves the pointer to a driver position, kept inside the limits.
void PlaceMouse(int x, int y);
// Appends bytes to the keyboard buffer.
void TypeKeys(const std::uint8_t* bytes, int count);

// Headless backend: the key script and the dumps.
void HeadlessStart();
// Parses a key script as HeadlessStart does; false, with the reason, for
// one it would refuse.
bool CheckKeyScript(const std::string& raw, std::string& why);
void HeadlessStop();
void HeadlessWaitKey();           // the buffer is empty and a key must come
void HeadlessLook(bool second);   // KeyPressed found the buffer empty
void HeadlessMouseRead();         // a function-3 read is about to answer
void HeadlessWriteFinalDump();    // once per run, at whatever exit (signals too)

// Terminal backend: ncursesw.
void TerminalStart();
void TerminalStop();
void TerminalSuspend();
void TerminalResume();
void TerminalWaitKey();
void TerminalWaitKeyOverChildOutput();  // the buffer is empty and a key must come
void TerminalLook();
void TerminalMouseRead();
void TerminalShow();  // brings the terminal up to date with the record
void TerminalBeep();
void TerminalDelay(int milliseconds);
void TerminalSignalRestore();  // from a signal handler
// Terminal input as DOS keys in the keyboard buffer: a curses character or
// key code (`status` as wget_wch returns it), and the bytes of one key read
// raw while the terminal is in the shell's modes.
void TypeTerminalKey(int status, wint_t ch);
void TypeRawKey(const unsigned char* bytes, int count);
