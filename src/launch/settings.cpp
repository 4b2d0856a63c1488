// The per-cart emulator settings file: the option lines, the Game Genie lines
// and, once a scheme has been chosen, the sixteen palette lines, written just
// before the emulator starts. Nothing that goes wrong here stops the run: the
// emulator then simply starts without the file.
#include "launch/settings.h"

#include <array>
#include <string>

#include "platform/dos.h"
#include "progress/files.h"
#include "progress/state.h"
#include "schemes/scheme.h"
#include "textui/text.h"
#include "textui/words.h"

namespace {

// The emulator's options that take no value and so stand alone on a line.
bool TakesNoValue(std::string_view word) { return word == "-nodelay"; }

// The palette line prefixes, in the order of the scheme's colours.
const std::array<const char*, SchemeColourCount> ColourPrefixes = {
    "-c0 ",  "-c1 ",  "-c2 ",  "-c3 ",  "-bc0 ", "-bc1 ", "-bc2 ", "-bc3 ",
    "-sc0 ", "-sc1 ", "-sc2 ", "-sc3 ", "-wc0 ", "-wc1 ", "-wc2 ", "-wc3 ",
};

}  // namespace

void WriteCartSettings(std::string_view name, std::string_view optionText, const GenieCodeList& genie) {
    // The image's name with CFG, created anew.
    Text fileName = StemWithDot(name) + "CFG";
    int handle = -1;
    if (DosCreate(fileName.Str(), handle) != DosOk) return;

    // A failed write is left for the emulator to notice: no result is looked at.

    // Option lines: an option with its value, or a valueless option alone.
    // A last option whose value is missing is not written.
    int words = WordCount(optionText);
    int i = 1;
    while (i <= words) {
        Text word = NthWord(optionText, i);
        if (TakesNoValue(word)) {
            DosWriteLine(handle, word);
            i += 1;
        } else if (i + 1 <= words) {
            DosWriteLine(handle, word + " " + NthWord(optionText, i + 1));
            i += 2;
        } else {
            break;
        }
    }

    // The chosen Game Genie codes, slot 1 first.
    int count = genie.Count < 0 ? 0 : genie.Count > GenieSlots ? GenieSlots : genie.Count;
    for (int slot = 0; slot < count; ++slot) DosWriteLine(handle, genie.Slots[slot]);

    // The palette of the current scheme, once one has been chosen.
    if (State.SchemeChosen)
        for (int c = 0; c < SchemeColourCount; ++c) DosWriteLine(handle, ColourPrefixes[c] + CurrentScheme.Colours[c]);

    // Closed, so the emulator reads it whole.
    DosClose(handle);
}
