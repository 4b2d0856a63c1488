// The console: a virtual 80x25 screen of cells (a code page 437 character and
// an attribute byte) with a text window, a cursor and the current colours,
// the keyboard as DOS delivers it, the mouse driver, the speaker and the
// timer. A backend shows the screen: the terminal (ncursesw), or the
// headless one that reads a key script and writes screen dumps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// Chooses the backend from CARTIX_CONSOLE and takes the terminal.
void ConsoleStart();
// Gives the terminal back as it was; safe to call more than once.
void ConsoleStop();
// Writes the final dump (headless), gives the terminal back and exits.
[[noreturn]] void EndProgram(int exitCode);

// Text window, 1-based screen cells; refused (window kept) unless
// 1 <= x1 <= x2 <= 80 and 1 <= y1 <= y2 <= 25. Moves the cursor to its
// top-left cell when accepted.
bool SetWindow(int x1, int y1, int x2, int y2);
void ClearScreen();  // blanks the window in the current colours, cursor to its top-left
void ClearToEndOfLine();  // blanks from the cursor to the window's right edge
void GotoXY(int x, int y);  // window-relative; ignored outside the window
int WhereX();  // window-relative
int WhereY();
void TextColour(int colour);  // 0-15, clears the blink bit, keeps the background
void TextBackground(int colour);  // taken modulo 8, keeps the text colour and blink
std::uint8_t TextAttribute();
void SetTextAttribute(std::uint8_t attribute);
// Writes bytes at the cursor: CR, LF, BS and BEL act as on DOS; wrap at the
// window's right edge, scroll on its last row.
void WriteText(std::string_view bytes);
void WriteTextLine(std::string_view bytes);  // the text, then CR LF

// Keyboard: a character, or 0 followed by the BIOS scan code.
std::uint8_t ReadKey();
bool KeyPressed();
// A line typed with echo and backspace editing, ended by Enter (not included).
std::string ReadLine();

// The character and attribute at the cursor, as the video BIOS gives them.
std::uint8_t CharAtCursor(std::uint8_t* attribute = nullptr);
// A cell of the virtual screen, 1-based, for tests and the backends.
std::uint16_t ScreenCell(int x, int y);  // attribute << 8 | character

// The mouse driver, in text cells counted from 0. Without a driver (no
// mouse reports, or CARTIX_MOUSE=none) the reset answers false and the other
// calls change nothing. The reset hides the pointer, sets it free on the
// whole screen and puts it in the middle; shows and hides nest, the pointer
// being shown once every hide has met its show.
bool ConsoleMouseReset();
void ConsoleMouseShow();
void ConsoleMouseHide();
// The pointer's cell and the left button, which reads as down while it is
// held and once after it went down.
struct MouseReading {
    int Column = 0, Row = 0;
    bool LeftDown = false;
};
MouseReading ConsoleMouseRead();
// The pointer is kept within the limits (each pair in either order).
void ConsoleMouseMoveTo(int column, int row);
void ConsoleMouseLimit(int left, int top, int right, int bottom);

// Speaker and timer.
void Sound(int hertz);
void NoSound();
void Delay(int milliseconds);

// The colours the program draws in on a terminal that offers `colours`
// colours and `pairs` colour pairs: 16 (8 backgrounds of 16 foregrounds need
// 128 pairs), 8, or 0 for black and white.
int ColourDepthFor(int colours, int pairs);

// The terminal handed back around a child program that has it (its modes
// restored, the program's screen left; a hang-up meanwhile only noted) and
// taken again with a full repaint. DosExec calls them around its children.
void ConsoleSuspend();
void ConsoleResume();
// Around a quiet child, one that keeps the program's screen: what the
// program has drawn is brought to the terminal now and then (so its own
// lines keep appearing while such children come and go), and a hang-up
// meanwhile is only noted, as around any child.
void ConsoleQuietChildStarts();
void ConsoleQuietChildEnded();
// While a quiet child is stopped by job control: the terminal given back as
// it was (stopping), and taken again when the job goes on.
void ConsoleStepAside(bool stopping);
// ReadKey with the last child's output on view instead of the program's
// screen, as the one screen of a PC would show it; the program's screen
// comes back once the key is read.
std::uint8_t ReadKeyOverChildOutput();

// Headless: the number of beeps so far (0 on the terminal).
int BeepCount();
