// The mouse: a thin layer over the console's mouse driver that detects it,
// shows and hides the pointer, reads the pointer's text cell and the left
// button, and places and confines the pointer. Cells are counted from 0, as
// the driver counts them. Each read asks the driver anew, so one command
// check may see the pointer at slightly different moments.
#include "textui/mouse.h"

#include "platform/console.h"

MouseStateRecord MouseState;

void MouseReset() {
    MouseState.MousePresent = ConsoleMouseReset();
    MouseState.MouseVisible = false;
}

void MouseShow() {
    if (!MouseState.MousePresent) return;
    ConsoleMouseShow();
    MouseState.MouseVisible = true;
}

void MouseHide() {
    if (!MouseState.MousePresent) return;
    ConsoleMouseHide();
    MouseState.MouseVisible = false;
}

std::uint16_t MouseColumn() {
    return MouseState.MousePresent ? static_cast<std::uint16_t>(ConsoleMouseRead().Column) : 0;
}

std::uint16_t MouseRow() { return MouseState.MousePresent ? static_cast<std::uint16_t>(ConsoleMouseRead().Row) : 0; }

bool MouseLeftDown() { return MouseState.MousePresent && ConsoleMouseRead().LeftDown; }

// Both are sent whether a driver answered or not; without one they change nothing.
void MouseMoveTo(std::int16_t column, std::int16_t row) { ConsoleMouseMoveTo(column, row); }

void MouseLimit(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    ConsoleMouseLimit(left, top, right, bottom);
}
