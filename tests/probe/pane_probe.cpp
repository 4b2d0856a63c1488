// The pane test's probe: run in a tmux pane, it shows a picture in the
// preview pane, then on the key "e" makes a row of the screen that ended
// in text end in curses's own blanks, and on "s" scrolls text along a row,
// so that curses could clear to the end of those rows or shift their cells;
// it writes "done" to the file CARTIX_PANE_PROBE names after each key.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pane.h"

int main() {
    const char* done = std::getenv("CARTIX_PANE_PROBE");
    if (!done || !*done) {
        std::fputs("pane-probe: CARTIX_PANE_PROBE names no file\n", stderr);
        return 2;
    }
    ConsoleStart();
    for (int y = 1; y <= 25; ++y) {
        GotoXY(1, y);
        WriteText(std::string(y == 25 ? 79 : 80, 'A' + y % 26));
    }
    // White above, black below, in the picture's 160x144 pixels.
    std::vector<std::uint32_t> pixels(PanePictureWidth * PanePictureHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i < pixels.size() / 2 ? 0xFFFFFF : 0;
    ShowPane(pixels, {{"Title    PROBE", 0x0F}});
    for (int turn = 0;; ++turn) {
        std::uint8_t key = ReadKey();
        if (key == 'q') break;
        if (key == 'e') {
            SetTextAttribute(0x00);
            for (int y = 2; y <= 6; ++y) {
                GotoXY(40, y);
                ClearToEndOfLine();
            }
        } else if (key == 's') {
            for (int y = 8; y <= 12; ++y) {
                SetTextAttribute(0x00);
                GotoXY(1, y);
                ClearToEndOfLine();
                SetTextAttribute(0x07);
                GotoXY(1 + turn % 7, y);
                WriteText("a line of text that moves along its row");
            }
        }
        Delay(1);  // drawn now
        std::ofstream(done, std::ios::app) << "done\n";
    }
    return 0;
}
