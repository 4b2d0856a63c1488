// Running a cart: take the image and its save out of the archive, write the
// emulator's settings file, run the emulator, then put the save back into the
// archive. No run loses an image or a save that was there before it: the
// image is deleted only when this run unpacked it, a cart whose save did not
// come out of the archive whole is not run, and a save that could not be
// packed stays beside its archive (and is the one the next run uses).
#include "launch/cartrun.h"

#include <string>
#include <vector>

#include "catalogue/runner.h"
#include "launch/settings.h"
#include "platform/archive.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "textui/keyboard.h"

namespace {

// The save that PKZIP should have taken: explain, and let the user quit with
// the save left where it is.
void AskAboutLeftSave(const Text& base) {
    WriteTextLine(base + "SAV for some reason, exists.");
    WriteTextLine("This should not be, PKZIP didn't run.");
    WriteTextLine("Possibly due to out of memory");
    WriteTextLine("The " + base + "SAV will not be deleted, and you can quit now");
    WriteTextLine("by pushing Y else push N");
    WriteText("Quit? ");
    while (true) {
        std::uint8_t key = ReadWholeKey();
        if (key == KeyExtended) continue;
        char c = static_cast<char>(key);
        char answer = UpperCase(std::string_view(&c, 1)).At(1);
        if (answer == 'Y') EndProgram(0);
        if (answer == 'N') return;
    }
}

// Whether a save the archive holds is beside it now, whole: the same size
// and CRC-32 as the member. An archive without a save, or one whose
// directory cannot be read, has nothing to compare.
bool SaveArrivedWhole(const Text& archive, const Text& save) {
    std::vector<ArchiveMember> members;
    if (DosArchiveMembers(TrimRight(archive).Str(), members) != DosOk) return true;
    for (const ArchiveMember& member : members) {
        if (!DosSameName(member.Name, save.View())) continue;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        return DosFileChecksum(save.Str(), size, crc) == DosOk && size == member.Size && crc == member.Crc;
    }
    return true;
}

// The save could not be unpacked: running the cart now would let the
// emulator start afresh and the packing replace the player's save.
void RefuseRun(const Text& archive) {
    WriteTextLine("The save in " + TrimRight(archive) + " could not be unpacked; the cart was not run.");
    ReadWholeKey();
}

}  // namespace

Text GameExtras(std::string_view title) {
    Text t = TrimBoth(title);
    if (t == "SAGA3") return Text(" -vperiod 5000");
    if (t == "METROID2") return Text(" -nodelay -vperiod 9000");
    return Text();
}

void CartRun(const CartixConfig& config, const GenieCodeList& genie, std::string_view options, const CartEntry& entry) {
    const CountedString<12> name = entry.Name;
    const CountedString<19> title = entry.Description;
    const Text base = StemWithDot(name);
    const Text image = base + "GB";
    const Text save = base + "SAV";
    const Text settings = base + "CFG";
    // A CD-ROM catalogue lists the images themselves: the emulator runs the
    // image where it lies, and nothing is unpacked, packed or deleted.
    const bool onDisc = State.CdromMode;

    // The image and its save out of the archive. Only an image that this run
    // unpacks is deleted afterwards. PKUNZIP keeps a save that is already
    // loose (left by a failed packing), so that newer save is the one the
    // emulator gets and the one packed later.
    bool imageWasLoose = onDisc || FileExists(image);
    bool saveWasLoose = !onDisc && FileExists(save);
    if (!onDisc) {
        ProgressLog("Uncompressing " + name);
        Text tail = name + " " + base + "GB " + base + "SAV";
        if (State.DebugMode) {
            RunChildProgram(config.PkunzipPath, tail, ChildOutput::InView, ProgramSearch::AsNamed);
            DebugWaitAfterChild();
        } else {
            RunQuiet(config.PkunzipPath, tail);
        }
        // A loose save left by a failed packing is newer than the archive's.
        if (!saveWasLoose && !SaveArrivedWhole(name, save)) {
            if (!imageWasLoose) DeleteIfExists(image);
            DeleteIfExists(save);
            RefuseRun(name);
            return;
        }
    }

    // The emulator's settings file; one already on the disc is not ours to
    // delete.
    bool settingsWereThere = onDisc && FileExists(settings);
    WriteCartSettings(name, options + GameExtras(title), genie);

    // The emulator, on the image.
    RunChildProgram(config.EmulatorPath, TrimRight(base) + "GB", ChildOutput::InView, ProgramSearch::AsNamed);

    // What this run put beside the archive goes again.
    if (!settingsWereThere) DeleteIfExists(settings);
    if (!imageWasLoose) DeleteIfExists(image);
    if (onDisc) return;

    // The save back into the archive, moved, not copied.
    ProgressLog("Adding new .SAV to ZIP ...");
    RunQuiet(config.PkzipPath, " -mex " + name + " " + base + "SAV");

    // A save PKZIP could not take is the user's to decide on.
    if (FileExists(save)) AskAboutLeftSave(base);
}
