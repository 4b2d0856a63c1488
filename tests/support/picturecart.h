// A test cart that draws a known picture and answers the A button, for the
// terminal player: the left half of the screen in shade 3, the right half in
// shade 0, the palette inverted while A is held, and a battery save that
// counts boots (byte 0) and frames with A held (bytes 2 and 3, low first).
#pragma once

#include <string>

// A 32 KiB MBC1+RAM+BATTERY image titled `title`; with `scroll` set, the
// background moves one pixel left every frame.
std::string MakePictureCart(const std::string& title, bool scroll);
