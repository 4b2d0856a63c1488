// Key decoding and the hold model of the terminal player.
#include "heldkeys.h"

namespace {
// Key numbers below 128 from CSI ... u reports are looked up here too, so both input forms share
// one table; -1 means no button.
int ButtonOfByte(unsigned char c) {
    switch (c) {
        case 'x':
        case 'X': return ButtonA;
        case 'z':
        case 'Z': return ButtonB;
        case '\r':
        case '\n': return ButtonStart;
        case 0x7F:
        case 0x08: return ButtonSelect;
        default: return -1;
    }
}

int ButtonOfCursor(char final) {
    switch (final) {
        case 'A': return ButtonUp;
        case 'B': return ButtonDown;
        case 'C': return ButtonRight;
        case 'D': return ButtonLeft;
        default: return -1;
    }
}

// An absent event type is 0 and counts as a press, so reports without one still work.
KeyAction ActionOfEventType(int type) {
    return type == 2 ? KeyAction::Repeat : type == 3 ? KeyAction::Release : KeyAction::Press;
}

// A CSI sequence's numbers: up to three fields of up to two sub-fields
// (field;field, each number:number); absent ones are 0.
struct CsiFields {
    int Value[3][2] = {};
};
}  // namespace

// The first two bytes choose the path. A return of 0 leaves event at None and means the caller
// must keep the bytes and call again with more.
std::size_t DecodeKey(const char* data, std::size_t size, bool complete, KeyEvent& event) {
    event = {};
    if (size == 0) return 0;
    auto c = static_cast<unsigned char>(data[0]);
    if (c != 0x1B) {
        if (c == 0x03) event.Action = KeyAction::Quit;
        else if (c == 0x1A) event.Action = KeyAction::Suspend;
        else if (int b = ButtonOfByte(c); b >= 0) event = {KeyAction::Press, b};
        return 1;
    }
    if (size == 1) {
        if (!complete) return 0;
        event.Action = KeyAction::Quit;
        return 1;
    }
    if (data[1] == 'O') {  // cursor keys in application mode
        if (size < 3) return complete ? 2 : 0;
        if (int b = ButtonOfCursor(data[2]); b >= 0) event = {KeyAction::Press, b};
        return 3;
    }
    if (data[1] != '[') {  // Esc then another key: the Esc quits
        event.Action = KeyAction::Quit;
        // The second byte stays for the next call to decode.
        return 1;
    }
    CsiFields fields;
    int field = 0, sub = 0;
    std::size_t i = 2;
    for (; i < size; ++i) {
        auto d = static_cast<unsigned char>(data[i]);
        if (d >= '0' && d <= '9') {
            // A value that has reached 100000 takes no more digits, so it stays below 1000000 and
            // cannot overflow; surplus fields are parsed but not stored.
            if (field < 3 && sub < 2 && fields.Value[field][sub] < 100000)
                fields.Value[field][sub] = fields.Value[field][sub] * 10 + (d - '0');
        } else if (d == ';') {
            ++field;
            sub = 0;
        } else if (d == ':') {
            ++sub;
        } else if (d >= 0x40 && d <= 0x7E) {
            break;
        } else if (d < 0x20 || d > 0x7E) {
            return i;  // not a sequence after all: drop what came before this byte
        }
    }
    if (i == size) return complete ? size : 0;
    char final = data[i];
    // The field holds one more than a bit mask in which 4 is Control: Esc [ 99 ; 5 u gives
    // modifiers 4 and key 'c', a quit.
    int modifiers = fields.Value[1][0] > 0 ? fields.Value[1][0] - 1 : 0;
    KeyAction action = ActionOfEventType(fields.Value[1][1]);
    // The answer to the keyboard query also ends in u; its '?' keeps it from being read as a key.
    if (final == 'u' && data[2] != '?') {
        int key = fields.Value[0][0];
        bool control = modifiers & 4;
        // Control pairs are tested before the button table, or Control+Z would press B. Their
        // repeats and releases give None.
        if (control && (key == 'c' || key == 'C')) {
            if (action == KeyAction::Press) event.Action = KeyAction::Quit;
        } else if (control && (key == 'z' || key == 'Z')) {
            if (action == KeyAction::Press) event.Action = KeyAction::Suspend;
        } else if (key == 27) {
            if (action == KeyAction::Press) event.Action = KeyAction::Quit;
        } else if (key < 128) {
            // Without the limit of 128 the cast could wrap: key 376 would become 120, an 'x'.
            if (int b = ButtonOfByte(static_cast<unsigned char>(key)); b >= 0) event = {action, b};
        }
    } else if (int b = ButtonOfCursor(final); b >= 0) {
        // Cursor reports can carry an event type too: Esc [ 1 ; 1 : 3 A releases Up.
        event = {action, b};
    }
    return i + 1;
}

std::size_t KittyQueryReply(const char* data, std::size_t size) {
    if (size < 4 || data[0] != 0x1B || data[1] != '[' || data[2] != '?') return 0;
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == 'u') return i + 1;
        if (data[i] < '0' || data[i] > '9') return 0;
    }
    return 0;
}

void NoteKey(HeldKeys& keys, const KeyEvent& event, double now) {
    // Quit, Suspend and None come from DecodeKey with Button -1 and stop here.
    if (event.Button < 0 || event.Button >= ButtonCount) return;
    int b = event.Button;
    switch (event.Action) {
        case KeyAction::Press:
        case KeyAction::Repeat:
            keys.Down[b] = true;
            if (!keys.Releases) {
                // A key that arrives while it is still held is the terminal's repeat.
                bool repeating = now < keys.Until[b];
                // A press at 10.0 holds until 10.65; a repeat at 10.5 moves that to 10.62. Once
                // the time has passed, the next key gets the long hold again.
                keys.Until[b] = now + (repeating ? RepeatHoldSeconds : FirstHoldSeconds);
            }
            break;
        case KeyAction::Release: keys.Down[b] = false; break;
        default: break;
    }
}

// Holds expire by comparison with now, without changing keys. Start alone gives 1 << 3, or 8.
std::uint32_t HeldMask(const HeldKeys& keys, double now) {
    std::uint32_t mask = 0;
    for (int b = 0; b < ButtonCount; ++b)
        if (keys.Releases ? keys.Down[b] : now < keys.Until[b]) mask |= 1u << b;
    return mask;
}
