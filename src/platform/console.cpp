// The console the program sees: the 80x25 virtual screen with its text
// window, cursor and colours (Turbo-style rules), writing with wrap and
// scroll, the keyboard buffer and line input, the character at the cursor,
// the mouse driver in text cells, the speaker and the timer. The backend chosen at
// start shows the screen and supplies the keys and the mouse; until then a
// backend that does nothing stands in.
#include <time.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console_backend.h"
#include "platform/keys.h"

ConsoleRecord Console;

void BackendNothing() {}
void BackendNothingFor(int) {}

namespace {

void NothingAfterLook(bool) {}
bool NoMouse(bool) { return false; }

const ConsoleBackendOps NoConsole = {.Start = NoMouse,
                                     .Stop = BackendNothing,
                                     .Show = BackendNothing,
                                     .WaitKey = BackendNothing,
                                     .WaitKeyOverChildOutput = BackendNothing,
                                     .Look = NothingAfterLook,
                                     .MouseRead = BackendNothing,
                                     .Beep = BackendNothing,
                                     .Delay = BackendNothingFor,
                                     .Suspend = BackendNothing,
                                     .Resume = BackendNothing,
                                     .RestoreOnSignal = BackendNothing,
                                     .CountsBeeps = true};
const ConsoleBackendOps* Backend = &NoConsole;

const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction OldActions[3];
bool ExitHookSet = false;

// While a child has the terminal: a hang-up is only noted, so that the child
// ends on its own (a player writes its save) and the work after it is done;
// the stop key stops the program as it is, without the screen library
// drawing over the child when the job goes on.
volatile sig_atomic_t HangUpNoted = 0;
bool HungUp = false;  // the terminal went away during a child: nothing more is drawn or read
struct sigaction HangUpAction, StopAction;

void NoteHangUp(int) { HangUpNoted = 1; }

// Notes the hang-up during a child, if one came, for good: one hang-up ends
// the program once. The terminal's and the shell's later ones are ignored,
// also by the children still to come, so the packing of the save after a run
// is not cut short.
bool TakeNotedHangUp() {
    if (!HangUpNoted) return false;
    HungUp = true;
    signal(SIGHUP, SIG_IGN);
    return true;
}

void NoteHangUpsDuringChild() {
    struct sigaction note = {};
    note.sa_handler = NoteHangUp;
    sigemptyset(&note.sa_mask);
    sigaction(SIGHUP, &note, &HangUpAction);
}

// When a quiet child last had the screen brought up to date, in milliseconds.
long long QuietShowAt = -1000;

long long NowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The end a hang-up brings, once nothing is left to do but wait for a key.
[[noreturn]] void EndAfterHangUp() {
    Backend->RestoreOnSignal();
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    _exit(128 + SIGHUP);
}

int WindowWidth() { return Console.WindowX2 - Console.WindowX1 + 1; }

void BlankRow(int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x)
        Console.Cells[y - 1][x - 1] = static_cast<std::uint16_t>(Console.Attribute << 8 | ' ');
    ++Console.Changes;
}

// Moves the window's rows up by one and blanks its last row.
void ScrollWindowUp() {
    for (int y = Console.WindowY1; y < Console.WindowY2; ++y)
        for (int x = Console.WindowX1; x <= Console.WindowX2; ++x)
            Console.Cells[y - 1][x - 1] = Console.Cells[y][x - 1];
    BlankRow(Console.WindowY2, Console.WindowX1, Console.WindowX2);
}

void LineFeed() {
    if (Console.CursorY < Console.WindowY2) ++Console.CursorY;
    else ScrollWindowUp();
}

void Beep() {
    ++Console.Beeps;
    Backend->Beep();
}

// The backend gives back what it took before the process goes: at exit,
// and on the signals that end it.
void StopAtExit() { ConsoleStop(); }

void StopOnSignal(int sig) {
    Backend->RestoreOnSignal();
    raise(sig);  // the default action now, the handler having reset itself
    _exit(128 + sig);
}

void TakeSignals() {
    struct sigaction action = {};
    action.sa_handler = StopOnSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(Signals[i], &action, &OldActions[i]);
}

void GiveSignalsBack() {
    for (int i = 0; i < 3; ++i) sigaction(Signals[i], &OldActions[i], nullptr);
}

void NoteKeyboardPoll() { Console.MouseReadsSincePoll = 0; }

// Moves the pointer to a cell, kept inside the limits.
void PlaceMouse(int column, int row) {
    Console.MouseColumn = std::clamp(column, Console.MouseLeft, Console.MouseRight);
    Console.MouseRow = std::clamp(row, Console.MouseTop, Console.MouseBottom);
}

}  // namespace

bool MousePointerShown() { return Console.MouseAvailable && Console.MouseShowCount == 0; }

void TypeKeys(const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) Console.Keys.push_back(bytes[i]);
}

void ReportMouseMove(int column, int row) {
    if (Console.MouseAvailable) PlaceMouse(column, row);
}

void ReportMousePress(int column, int row) {
    // A press outside the pointer's limits would land, clamped, on whatever
    // lies at the edge; it is no press at all.
    bool inside = column >= Console.MouseLeft && column <= Console.MouseRight && row >= Console.MouseTop &&
        row <= Console.MouseBottom;
    if (Console.MouseAvailable && inside) Console.MouseHeld = Console.MousePressed = true;
}

void ReportMouseRelease() { Console.MouseHeld = false; }

void ReportMouseClick() {
    if (Console.MouseAvailable) Console.MousePressed = true;
}

void ConsoleStart() {
    ConsoleStop();
    Console = ConsoleRecord{};
    HangUpNoted = 0;
    HungUp = false;
    QuietShowAt = -1000;
    for (int y = 1; y <= ScreenRows; ++y) BlankRow(y, 1, ScreenColumns);
    const char* mouse = std::getenv("CARTIX_MOUSE");
    bool noMouse = mouse && std::strcmp(mouse, "none") == 0;
    Backend = &ChosenConsoleBackend();
    Console.MouseAvailable = Backend->Start(!noMouse);
    TakeSignals();
    if (!ExitHookSet) {
        std::atexit(StopAtExit);
        ExitHookSet = true;
    }
}

void ConsoleStop() {
    if (Backend == &NoConsole) return;
    Backend->Stop();
    Backend = &NoConsole;
    GiveSignalsBack();
}

void EndProgram(int exitCode) {
    ConsoleStop();
    std::exit(exitCode);
}

bool SetWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > ScreenColumns || y2 > ScreenRows || x1 > x2 || y1 > y2) return false;
    Console.WindowX1 = x1;
    Console.WindowY1 = y1;
    Console.WindowX2 = x2;
    Console.WindowY2 = y2;
    Console.CursorX = x1;
    Console.CursorY = y1;
    return true;
}

void ClearScreen() {
    for (int y = Console.WindowY1; y <= Console.WindowY2; ++y) BlankRow(y, Console.WindowX1, Console.WindowX2);
    Console.CursorX = Console.WindowX1;
    Console.CursorY = Console.WindowY1;
}

void ClearToEndOfLine() { BlankRow(Console.CursorY, Console.CursorX, Console.WindowX2); }

void GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > WindowWidth() || y > Console.WindowY2 - Console.WindowY1 + 1) return;
    Console.CursorX = Console.WindowX1 + x - 1;
    Console.CursorY = Console.WindowY1 + y - 1;
}

int WhereX() { return Console.CursorX - Console.WindowX1 + 1; }
int WhereY() { return Console.CursorY - Console.WindowY1 + 1; }

void TextColour(int colour) {
    int c = colour & 0xFF;
    std::uint8_t blink = (c > 15) ? 0x80 : 0;
    Console.Attribute = static_cast<std::uint8_t>((Console.Attribute & 0x70) | (c & 0x0F) | blink);
}

void TextBackground(int colour) {
    Console.Attribute = static_cast<std::uint8_t>((Console.Attribute & 0x8F) | ((colour & 0x07) << 4));
}

std::uint8_t TextAttribute() { return Console.Attribute; }
void SetTextAttribute(std::uint8_t attribute) { Console.Attribute = attribute; }

void WriteText(std::string_view bytes) {
    for (char ch : bytes) {
        auto c = static_cast<std::uint8_t>(ch);
        switch (c) {
            case '\r': Console.CursorX = Console.WindowX1; break;
            case '\n': LineFeed(); break;
            case '\b':
                if (Console.CursorX > Console.WindowX1) --Console.CursorX;
                break;
            case '\a': Beep(); break;
            default:
                Console.Cells[Console.CursorY - 1][Console.CursorX - 1] =
                    static_cast<std::uint16_t>(Console.Attribute << 8 | c);
                ++Console.Changes;
                if (Console.CursorX < Console.WindowX2) {
                    ++Console.CursorX;
                } else {
                    Console.CursorX = Console.WindowX1;
                    LineFeed();
                }
        }
    }
}

void WriteTextLine(std::string_view bytes) {
    WriteText(bytes);
    WriteText("\r\n");
}

namespace {
// The next byte of the keyboard buffer, waiting for one when it is empty.
std::uint8_t NextBufferedKey() {
    if (HungUp && Console.Keys.empty()) EndAfterHangUp();
    NoteKeyboardPoll();
    Console.LastLookEmpty = false;
    if (Console.Keys.empty()) {
        Backend->Show();
        Backend->WaitKey();
    }
    // Without a console nothing can ever be typed.
    if (Console.Keys.empty()) return KeyEnter;
    std::uint8_t c = Console.Keys.front();
    Console.Keys.pop_front();
    return c;
}
}  // namespace

std::uint8_t ReadKey() {
    if (Console.PendingScanCode >= 0) {
        NoteKeyboardPoll();
        Console.LastLookEmpty = false;
        auto scan = static_cast<std::uint8_t>(Console.PendingScanCode);
        Console.PendingScanCode = -1;
        return scan;
    }
    std::uint8_t c = NextBufferedKey();
    if (c == KeyExtended && !Console.Keys.empty()) {
        Console.PendingScanCode = Console.Keys.front();
        Console.Keys.pop_front();
    }
    return c;
}

bool KeyPressed() {
    NoteKeyboardPoll();
    if (Console.PendingScanCode >= 0) {
        Console.LastLookEmpty = false;
        return true;
    }
    if (Console.Keys.empty()) {
        if (HungUp) EndAfterHangUp();
        Backend->Show();
        Backend->Look(Console.LastLookEmpty);
    }
    if (!Console.Keys.empty()) {
        Console.LastLookEmpty = false;
        return true;
    }
    Console.LastLookEmpty = true;
    return false;
}

std::string ReadLine() {
    std::string line;
    for (;;) {
        std::uint8_t c = NextBufferedKey();
        if (IsEnterKey(c)) break;
        if (c == KeyExtended) {
            NextBufferedKey();  // the scan code of a key that has no place in a line
        } else if (c == KeyBackspace) {
            if (line.empty()) continue;
            line.pop_back();
            if (WhereX() > 1) {
                WriteText("\b \b");
            } else if (WhereY() > 1) {
                // The character sits at the end of the row above.
                int x = WindowWidth(), y = WhereY() - 1;
                GotoXY(x, y);
                Console.Cells[Console.CursorY - 1][Console.CursorX - 1] =
                    static_cast<std::uint16_t>(Console.Attribute << 8 | ' ');
                ++Console.Changes;
            }
        } else if (c >= KeySpace && line.size() < 255) {
            line.push_back(static_cast<char>(c));
            WriteText(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    WriteText("\r\n");
    return line;
}

std::uint8_t CharAtCursor(std::uint8_t* attribute) {
    std::uint16_t cell = Console.Cells[Console.CursorY - 1][Console.CursorX - 1];
    if (attribute) *attribute = static_cast<std::uint8_t>(cell >> 8);
    return static_cast<std::uint8_t>(cell & 0xFF);
}

std::uint16_t ScreenCell(int x, int y) {
    if (x < 1 || y < 1 || x > ScreenColumns || y > ScreenRows) return 0;
    return Console.Cells[y - 1][x - 1];
}

bool ConsoleMouseReset() {
    if (!Console.MouseAvailable) return false;
    Console.MouseLeft = 0;
    Console.MouseRight = ScreenColumns - 1;
    Console.MouseTop = 0;
    Console.MouseBottom = ScreenRows - 1;
    PlaceMouse(ScreenColumns / 2, ScreenRows / 2);
    Console.MouseShowCount = -1;
    Console.MouseHeld = Console.MousePressed = false;
    return true;
}

void ConsoleMouseShow() {
    if (Console.MouseAvailable && Console.MouseShowCount < 0) ++Console.MouseShowCount;
}

void ConsoleMouseHide() {
    if (Console.MouseAvailable) --Console.MouseShowCount;
}

MouseReading ConsoleMouseRead() {
    if (!Console.MouseAvailable) return MouseReading{};
    Backend->MouseRead();
    ++Console.MouseReadsSincePoll;
    MouseReading reading{Console.MouseColumn, Console.MouseRow, Console.MouseHeld || Console.MousePressed};
    Console.MousePressed = false;
    return reading;
}

void ConsoleMouseMoveTo(int column, int row) {
    if (Console.MouseAvailable) PlaceMouse(column, row);
}

void ConsoleMouseLimit(int left, int top, int right, int bottom) {
    if (!Console.MouseAvailable) return;
    Console.MouseLeft = std::min(left, right);
    Console.MouseRight = std::max(left, right);
    Console.MouseTop = std::min(top, bottom);
    Console.MouseBottom = std::max(top, bottom);
    PlaceMouse(Console.MouseColumn, Console.MouseRow);
}

void Sound(int) { Beep(); }

void NoSound() {}

void Delay(int milliseconds) {
    Backend->Show();
    Backend->Delay(milliseconds);
}

int ColourDepthFor(int colours, int pairs) {
    return colours >= 16 && pairs >= 128 ? 16 : colours >= 8 && pairs >= 64 ? 8 : 0;
}

void ConsoleSuspend() {
    if (HungUp) return;
    Backend->Suspend();
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    NoteHangUpsDuringChild();
    sigaction(SIGTSTP, &stop, &StopAction);
}

void ConsoleResume() {
    if (HungUp || TakeNotedHangUp()) return;
    sigaction(SIGHUP, &HangUpAction, nullptr);
    sigaction(SIGTSTP, &StopAction, nullptr);
    Backend->Resume();
}

void ConsoleQuietChildStarts() {
    if (HungUp) return;
    // About thirty times a second looks live and costs next to nothing.
    long long now = NowMilliseconds();
    if (now - QuietShowAt >= 33) {
        Backend->Show();
        QuietShowAt = now;
    }
    NoteHangUpsDuringChild();
}

void ConsoleQuietChildEnded() {
    if (HungUp || TakeNotedHangUp()) return;
    sigaction(SIGHUP, &HangUpAction, nullptr);
}

void ConsoleStepAside(bool stopping) {
    if (HungUp) return;
    if (stopping) Backend->Suspend();
    else Backend->Resume();
}

std::uint8_t ReadKeyOverChildOutput() {
    if (HungUp && Console.Keys.empty()) EndAfterHangUp();
    if (Console.PendingScanCode < 0 && Console.Keys.empty()) Backend->WaitKeyOverChildOutput();
    return ReadKey();
}

int BeepCount() { return Backend->CountsBeeps ? Console.Beeps : 0; }

PaneShape ConsolePane() { return Backend->Pane ? Backend->Pane() : PaneShape{}; }

void ShowPane(const std::vector<std::uint32_t>& pixels, const std::vector<PaneLine>& lines) {
    if (Backend->ShowPane) Backend->ShowPane(pixels, lines);
}
