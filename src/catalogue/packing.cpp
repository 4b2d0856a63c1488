// Packing loose cart images: each X.GB found is moved, with its save X.SAV,
// into the archive X.ZIP, the one form in which the catalogue reads carts.
#include "catalogue/packing.h"

#include "catalogue/runner.h"
#include "config/record.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "textui/keyboard.h"

void PackLooseCarts() {
    DosSearch search;
    for (int status = DosFindFirst("*.GB", AttrAnyFile, search); status == DosOk; status = DosFindNext(search)) {
        const std::string name = search.Name;
        WriteTextLine("Gameboy carts have been found, please wait ...");
        ProgressLog(Text("Found GB File: ") + name + " Zipping it up ...");
        Text stem = StemWithDot(name);
        Text arguments = Text("-mex ") + stem + "zip " + name + " " + stem + "sav";
        if (State.DebugMode) {
            RunChildProgram(Config.PkzipPath, arguments, ChildOutput::InView, ProgramSearch::AsNamed);
            DebugWaitAfterChild();
        } else {
            RunQuiet(Config.PkzipPath, arguments);
        }
    }
}
