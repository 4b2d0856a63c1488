// The mouse: a thin layer over the console's mouse driver; cells counted from 0.
#pragma once

#include <cstdint>

struct MouseStateRecord {
    bool MousePresent = false;
    bool MouseVisible = false;
};
extern MouseStateRecord MouseState;

void MouseReset();
void MouseShow();
void MouseHide();
std::uint16_t MouseColumn();
std::uint16_t MouseRow();
bool MouseLeftDown();
void MouseMoveTo(std::int16_t column, std::int16_t row);
void MouseLimit(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
