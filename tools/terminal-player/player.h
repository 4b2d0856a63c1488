// Playing a cart inside the terminal: libmgba's core in-process, the picture
// drawn with half blocks, the keys read from the terminal, sound through SDL.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TerminalPlay {
    std::string Image;  // host path of the cart image
    std::string Name;  // the cart as messages name it
    std::string Save;  // host path of its battery save, made when missing; empty for a cart without battery
    // Core settings as key and value (the palette's gb.pal[0] to [11], ...).
    std::vector<std::pair<std::string, std::string>> Settings;
    std::vector<std::string> Cheats;  // Game Genie codes, ABC-DEF or ABC-DEF-GHI
    bool Sound = true;
    int Volume = 15;  // 0 to 15
    bool NoDelay = false;  // run unthrottled
    double Seconds = 0;  // end after this long; 0 runs until the player quits
};

// What gives the terminal back after playing: the synchronized update ended,
// with `popFlags` the keyboard-protocol flags popped, colours reset, the
// cursor shown and the main screen again.
std::string PlayerRestoreSequence(bool popFlags);

// True when standard input and output are both a terminal the player can use.
bool TerminalAvailable();

// Plays until Esc or Ctrl-C, SIGTERM, SIGHUP or the time is up; the terminal
// is restored and the save written whatever ends it. Returns the exit status:
// 0; 1 with a message on standard error when the cart cannot be played;
// 128+N when signal N ended the play.
int PlayInTerminal(const TerminalPlay& play);
