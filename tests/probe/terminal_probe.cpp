// The terminal test's probe: run in a tmux pane, it draws a screen with the
// terminal console and reports each key and click it receives, as text, to
// files in the folder CARTIX_TERMINAL_PROBE names.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "textui/mouse.h"

namespace {
std::string ProbeDir;

void Report(const std::string& file, const std::string& text) {
    std::ofstream out(ProbeDir + "/" + file, std::ios::app);
    out << text << std::flush;
}
}  // namespace

int main() {
    const char* dir = std::getenv("CARTIX_TERMINAL_PROBE");
    if (!dir || !*dir) {
        std::fputs("terminal-probe: CARTIX_TERMINAL_PROBE names no folder\n", stderr);
        return 2;
    }
    ProbeDir = dir;
    ConsoleStart();
    MouseReset();
    TextBackground(1);
    TextColour(14);
    WriteText(std::string("Hello \x01\xc9\xcd\xbb\x1b\x07!", 13));
    TextBackground(0);
    TextColour(12);
    GotoXY(1, 2);
    WriteText("red");
    TextColour(6 + 16);
    GotoXY(1, 3);
    WriteText("brown blinking");
    MouseShow();
    MouseMoveTo(5, 10);
    MouseLimit(0, 0, 79, 24);
    Report("ready", std::to_string(getpid()) + "\n");
    for (;;) {
        if (KeyPressed()) {
            int k = ReadKey();
            Report("keys", std::to_string(k) + " ");
            if (k == 'q') break;
            if (k == 's') {  // as around a child program
                ConsoleSuspend();
                std::printf("child output\n");
                std::fflush(stdout);
                ConsoleResume();
                Report("keys", "resumed ");
            }
            if (k == 'w') {  // a key awaited with the child's output on view
                ConsoleSuspend();
                std::printf("archiver output\n");
                std::fflush(stdout);
                ConsoleResume();
                Report("keys", "waiting ");
                Report("keys", std::to_string(ReadKeyOverChildOutput()) + " ");
            }
        } else if (MouseLeftDown()) {
            Report("keys", "click " + std::to_string(MouseColumn()) + "," + std::to_string(MouseRow()) + " ");
            while (MouseLeftDown()) KeyPressed();
        }
    }
    ConsoleStop();
    Report("done", "yes\n");
    return 0;
}
