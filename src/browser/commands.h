// Browser commands from keys and mouse labels, and carrying them out.
#pragma once

#include <cstdint>

enum BrowserCommand : std::uint8_t {
    CmdUp = 0,
    CmdDown = 1,
    CmdPageUp = 2,
    CmdPageDown = 3,
    CmdRunOrEnter = 4,
    CmdDelete = 5,
    CmdSchemes = 6,
    CmdListing = 7,
    CmdGenie = 8,
    CmdCheats = 9,
    CmdQuit = 10,
    CmdHome = 11,
    CmdEnd = 12,
    CmdNone = 255,
};

std::uint8_t ReadCommand();
void DoCommand(std::uint8_t code);
