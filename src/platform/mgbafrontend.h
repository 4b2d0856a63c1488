// Where the shipped mGBA adapter plays a cart (mGBA's window or the terminal)
// and the mgba program it opens the window with: the adapter's own choice,
// which the set-up check reports as the adapter will make it.
#pragma once

#include <string>

// The mgba program: CARTIX_MGBA, else mgba along the host PATH, else
// /usr/games/mgba; empty when that is no executable file.
std::string MgbaProgramPath();

// CARTIX_MGBA_UI decides when it is set (anything but window or terminal is
// a BadChoice); else mGBA's window where there is a display and mgba to open
// it, the terminal where there is no display, or where a display has no mgba
// and `terminalAvailable`. A window without mgba is NoMgba; a window asked
// for without a display (nor an SDL video driver named by hand) is NoDisplay.
enum class MgbaFrontEnd { Window, Terminal, BadChoice, NoMgba, NoDisplay };
MgbaFrontEnd ChooseMgbaFrontEnd(bool terminalAvailable);
