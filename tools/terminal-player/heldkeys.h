// The player's keys: terminal input decoded into Game Boy buttons, and which
// buttons count as held when the terminal sends no key releases.
#pragma once

#include <cstddef>
#include <cstdint>

// The buttons, numbered as the emulator core's key bits.
enum Button { ButtonA, ButtonB, ButtonSelect, ButtonStart, ButtonRight, ButtonLeft, ButtonUp, ButtonDown, ButtonCount };

enum class KeyAction { None, Press, Repeat, Release, Quit, Suspend };

struct KeyEvent {
    KeyAction Action = KeyAction::None;
    int Button = -1;  // for Press, Repeat and Release
};

// Decodes one key from the start of `data`; returns how many bytes it took.
// An escape sequence cut off at the end of `data` takes nothing (0) unless
// `complete` says no more bytes are coming, when a lone Esc is a quit. Bytes
// that name no key are taken and give KeyAction::None. Understands plain
// bytes, the cursor keys in both modes, and the kitty keyboard protocol's
// CSI ... u reports with their press, repeat and release events.
std::size_t DecodeKey(const char* data, std::size_t size, bool complete, KeyEvent& event);

// The answer to the kitty keyboard protocol's query (CSI ? flags u) at the
// start of `data`: its length, or 0 when `data` does not start with one.
std::size_t KittyQueryReply(const char* data, std::size_t size);

// How long a key counts as held after a press when releases never come: the
// terminal's auto-repeat delay; once repeats arrive, a little over their gap.
inline constexpr double FirstHoldSeconds = 0.65;
inline constexpr double RepeatHoldSeconds = 0.12;

struct HeldKeys {
    bool Releases = false;  // the terminal reports releases: a key is down until its release
    bool Down[ButtonCount] = {};
    double Until[ButtonCount] = {};  // without releases: held while now < Until
};

void NoteKey(HeldKeys& keys, const KeyEvent& event, double now);
// The core's key mask at time `now`.
std::uint32_t HeldMask(const HeldKeys& keys, double now);
