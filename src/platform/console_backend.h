// Inside the console: the one record the console keeps (the virtual screen,
// the window, the cursor, the colours, the keyboard buffer and the mouse
// driver's state), and the record of operations through which a backend
// shows it and feeds it input.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pane.h"

struct ConsoleRecord {
    std::uint16_t Cells[ScreenRows][ScreenColumns] = {};  // attribute << 8 | character
    unsigned long Changes = 0;  // counts changes to the cells, so a backend knows what it has shown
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

    // The mouse driver, in text cells counted from 0: the pointer's cell and
    // the limits it is kept within, the show counter (0 = shown), the left
    // button.
    bool MouseAvailable = false;
    int MouseColumn = 0, MouseRow = 0;
    int MouseLeft = 0, MouseRight = ScreenColumns - 1, MouseTop = 0, MouseBottom = ScreenRows - 1;
    int MouseShowCount = -1;
    bool MouseHeld = false;  // the button is down now
    bool MousePressed = false;  // went down since the last reading
    int MouseReadsSincePoll = 0;  // readings since the last keyboard poll
};

extern ConsoleRecord Console;

// What a backend does for the console. The console calls a backend only
// through these; a backend reads the record above and hands input back only
// through TypeKeys and the mouse reports below.
struct ConsoleBackendOps {
    bool (*Start)(bool wantMouse);  // takes the terminal; true when a mouse will report
    void (*Stop)();  // gives it back (headless: the final dump first)
    void (*Show)();  // brings the display up to date with the record
    void (*WaitKey)();  // the buffer is empty and a key must come
    void (*WaitKeyOverChildOutput)();  // the same, with the last child's output on view
    void (*Look)(bool second);  // KeyPressed found the buffer empty (second: twice running)
    void (*MouseRead)();  // a mouse reading is about to answer
    void (*Beep)();
    void (*Delay)(int milliseconds);
    void (*Suspend)();  // around a child program
    void (*Resume)();
    void (*RestoreOnSignal)();  // from a signal handler: only what is safe there
    bool CountsBeeps;  // BeepCount reports the beeps
    // The preview pane; null for a backend without one.
    PaneShape (*Pane)() = nullptr;
    void (*ShowPane)(const std::vector<std::uint32_t>& pixels, const std::vector<PaneLine>& lines) = nullptr;
};

// Operations that do nothing, for a backend that has nothing to do there.
void BackendNothing();
void BackendNothingFor(int milliseconds);

extern const ConsoleBackendOps HeadlessConsole;  // the key script and the dumps
extern const ConsoleBackendOps TerminalConsole;  // ncursesw

// Parses a key script as the headless console does; false, with the reason,
// for one it would refuse.
bool CheckKeyScript(const std::string& raw, std::string& why);
// The backend CARTIX_CONSOLE asks for.
const ConsoleBackendOps& ChosenConsoleBackend();

// Input from a backend.
void TypeKeys(const std::uint8_t* bytes, int count);  // appends to the keyboard buffer
// Mouse reports, in text cells counted from 0; ignored without a driver.
void ReportMouseMove(int column, int row);  // the pointer, kept inside the limits
void ReportMousePress(int column, int row);  // the button went down there; outside the limits it is no press
void ReportMouseRelease();
void ReportMouseClick();  // the button reads as down for the next reading, wherever the pointer is

bool MousePointerShown();
