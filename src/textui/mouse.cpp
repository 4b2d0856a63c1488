// The mouse: a thin layer over the INT 33h driver that detects it, shows and
// hides the pointer, reads the pointer's text cell and the left button, and
// places and confines the pointer. Cells are counted from 0.
#include "textui/mouse.h"

#include "platform/console.h"

MouseStateRecord MouseState;

namespace {

// One request record serves every call.
MouseRegisters Request;

void CallDriver(std::uint16_t function) {
    Request.AX = function;
    MouseInterrupt(Request);
}

// The driver counts 8 units per text cell, 2 per pixel column in the
// 320-pixel graphics modes.
void ShiftsFromVideoMode() {
    switch (VideoMode() & 0xFF) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 7:
            MouseState.ColumnShift = 3;
            MouseState.RowShift = 3;
            break;
        case 4:
        case 5:
        case 0x0D:
        case 0x13:
            MouseState.ColumnShift = 1;
            MouseState.RowShift = 0;
            break;
        default: MouseState.ColumnShift = 0; MouseState.RowShift = 0;
    }
}

// Reads the position and buttons (function 3).
void ReadDriver() {
    Request.BX = Request.CX = Request.DX = 0;
    CallDriver(3);
}

}  // namespace

void MouseReset() {
    Request.BX = Request.CX = Request.DX = 0;
    CallDriver(0);
    MouseState.MousePresent = Request.AX == 0xFFFF;
    if (MouseState.MousePresent) ShiftsFromVideoMode();
    MouseState.MouseVisible = false;
}

void MouseShow() {
    if (!MouseState.MousePresent) return;
    CallDriver(1);
    MouseState.MouseVisible = true;
}

void MouseHide() {
    if (!MouseState.MousePresent) return;
    CallDriver(2);
    MouseState.MouseVisible = false;
}

std::uint16_t MouseColumn() {
    if (!MouseState.MousePresent) return 0;
    ReadDriver();
    return static_cast<std::uint16_t>(Request.CX >> MouseState.ColumnShift);
}

std::uint16_t MouseRow() {
    if (!MouseState.MousePresent) return 0;
    ReadDriver();
    return static_cast<std::uint16_t>(Request.DX >> MouseState.RowShift);
}

bool MouseLeftDown() {
    if (!MouseState.MousePresent) return false;
    ReadDriver();
    return (Request.BX & 1) != 0;
}

void MouseMoveTo(std::int16_t column, std::int16_t row) {
    Request.CX = static_cast<std::uint16_t>(column << MouseState.ColumnShift);
    Request.DX = static_cast<std::uint16_t>(row << MouseState.RowShift);
    CallDriver(4);
}

void MouseLimit(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    Request.CX = static_cast<std::uint16_t>(left << MouseState.ColumnShift);
    Request.DX = static_cast<std::uint16_t>(right << MouseState.ColumnShift);
    CallDriver(7);
    Request.CX = static_cast<std::uint16_t>(top << MouseState.RowShift);
    Request.DX = static_cast<std::uint16_t>(bottom << MouseState.RowShift);
    CallDriver(8);
}
