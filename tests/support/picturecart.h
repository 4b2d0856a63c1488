// A test cart that draws a known picture and answers the A button, for the
// terminal player: standing, the left half of the screen in shade 3 and the
// right half in shade 0, the palette inverted while A is held, and a battery
// save that counts boots (byte 0), frames with A held (bytes 2 and 3, low first) and
// all frames (bytes 4 and 5).
#pragma once

#include <string>

enum class PictureMotion {
    Still,  // the two halves, standing
    Scroll,  // bands of 80 and 48 pixels, the background moving one pixel left a frame
    Busy,  // a checkerboard of single pixels moving a pixel a frame: every cell changes
};

// The program (machine code for ProgramOrigin, see cartimage.h), for an
// image of any type with RAM at $A000 or none.
std::string PictureProgram(PictureMotion motion);
// A 32 KiB MBC1+RAM+BATTERY image titled `title`.
std::string MakePictureCart(const std::string& title, PictureMotion motion);
