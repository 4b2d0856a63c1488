// Keyboard and speaker helpers of the text screens; see keyboard.h.
#include "textui/keyboard.h"

#include "platform/console.h"
#include "platform/keys.h"

void WaitForEnter() {
    while (true) {
        std::uint8_t key = ReadKey();
        if (IsEnterKey(key)) return;
    }
}

void ShortBeep() {
    Sound(440);
    Delay(5);
    NoSound();
}

std::uint8_t ReadWholeKey() {
    std::uint8_t key = ReadKey();
    if (key == KeyExtended) ReadKey();
    return key;
}

void DebugWaitAfterChild() {
    if (ReadKeyOverChildOutput() == KeyExtended) ReadKey();
}
