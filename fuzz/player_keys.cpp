// Fuzzes the terminal player's key decoding: any bytes as the terminal's
// input, decoded key after key with `complete` either way, and the replies
// to the keyboard protocol's query. Nothing is read past the bytes given
// (each decoding works on a buffer of exactly their size); a decoding takes
// at most the bytes it has, always takes some once no more are coming (the
// player would wait for ever otherwise), and takes nothing only for an
// escape sequence cut off; a key once decoded stays the same key when more
// bytes arrive behind it. The held-key mask names only buttons there are,
// and with releases reported a button is held just while its last event
// was a press or a repeat.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "heldkeys.h"
#include "support.h"

namespace {
// A copy of the bytes in a buffer of exactly their size.
std::unique_ptr<char[]> Exact(const char* data, std::size_t size) {
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::memcpy(copy.get(), data, size);
    return copy;
}

std::size_t Decode(const char* data, std::size_t size, bool complete, KeyEvent& event) {
    std::unique_ptr<char[]> copy = Exact(data, size);
    return DecodeKey(copy.get(), size, complete, event);
}

bool SameEvent(const KeyEvent& a, const KeyEvent& b) { return a.Action == b.Action && a.Button == b.Button; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const bool releases = bytes[0] & 1;
    const char* data = reinterpret_cast<const char*>(bytes + 1);
    const std::size_t length = size - 1;

    {
        std::unique_ptr<char[]> copy = Exact(data, length);
        std::size_t reply = KittyQueryReply(copy.get(), length);
        Require(reply <= length, "a query reply longer than the bytes");
        Require(reply == 0 || (reply >= 4 && data[reply - 1] == 'u'), "a query reply that does not end in u");
    }

    HeldKeys keys;
    keys.Releases = releases;
    bool down[ButtonCount] = {};
    double now = 0;
    for (std::size_t at = 0; at < length;) {
        const char* here = data + at;
        const std::size_t left = length - at;
        KeyEvent event;
        std::size_t taken = Decode(here, left, true, event);
        Require(taken >= 1 && taken <= left,
                "a complete decoding took " + std::to_string(taken) + " of " + std::to_string(left));
        Require(event.Button >= -1 && event.Button < ButtonCount, "a button there is not");
        bool withButton =
            event.Action == KeyAction::Press || event.Action == KeyAction::Repeat || event.Action == KeyAction::Release;
        Require(withButton == (event.Button >= 0), "a button without a press or release, or the other way round");

        // Decoded before the rest arrived: the same key, or nothing yet.
        KeyEvent early;
        std::size_t partial = taken < left ? taken + (static_cast<unsigned char>(here[0]) % (left - taken + 1)) : left;
        std::size_t earlyTaken = Decode(here, partial, false, early);
        Require(earlyTaken <= partial, "an early decoding took more than it had");
        if (earlyTaken == 0) {
            Require(here[0] == 0x1B, "nothing taken from bytes that are no escape sequence");
        } else if (partial == left) {
            Require(earlyTaken == taken && SameEvent(early, event),
                    "the last key decoded differently without more to come");
        }
        for (std::size_t shorter = 1; shorter < partial && shorter <= 8; ++shorter) {
            KeyEvent cut;
            std::size_t cutTaken = Decode(here, shorter, false, cut);
            if (cutTaken == 0) continue;
            KeyEvent longer;
            Require(Decode(here, partial, false, longer) == cutTaken && SameEvent(cut, longer),
                    "a key decoded changed when more bytes came behind it");
            break;
        }

        now += static_cast<unsigned char>(here[taken - 1]) / 256.0;
        NoteKey(keys, event, now);
        if (event.Button >= 0) down[event.Button] = event.Action != KeyAction::Release;
        std::uint32_t mask = HeldMask(keys, now);
        Require(mask < (1u << ButtonCount), "a held button there is not");
        if (releases)
            for (int b = 0; b < ButtonCount; ++b)
                Require(((mask >> b) & 1) == down[b], "a button held other than its events say");
        if (!releases && withButton && event.Action != KeyAction::Release)
            Require((mask >> event.Button) & 1, "a button just pressed is not held");
        at += taken;
    }
    return 0;
}
