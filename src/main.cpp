// cartix: the program's entry. Sets up the DOS view and the console, runs
// the driver, and turns an unhandled I/O error into its report and exit code.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "control/check.h"
#include "control/driver.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "progress/state.h"

namespace {
// Handles what surrounds a run: the options answered on the spot, the start-up order, and the exit
// codes. AnswerOwnOption gets the arguments once main has taken out the quick switch, and a result
// of 0 or more ends the program before any drive or screen is set up. Otherwise main builds the
// DOS view, then starts the console, then hands the remaining arguments to RunProgram. EndProgram
// carries the driver's result out; the two handlers cover an IoError and exhausted memory.
const char* const Usage =
    "Usage: cartix [--quick] [-D] [-Q] [-R]  browse D:\\GAMEBOY\\GAMES, run its carts\n"
    "       cartix [--quick] CART            run one cart and end\n"
    "       cartix --check | --help | --version\n"
    "\n"
    "A cart is run without the browser only when its name is the one argument. It\n"
    "is looked for in the folder cartix starts in (when that lies on a drive, else\n"
    "the root of the lowest drive), or in the folder of cartix.cfg when that was\n"
    "found only by searching the drives. A name without a dot gets .gb (TETRIS runs\n"
    "TETRIS.gb); X.ZIP is unpacked there first, then run. With a switch beside it,\n"
    "as in cartix -Q GAME, there are two arguments, so the browser opens.\n"
    "\n"
    "Switches (DOS style, any case):\n"
    "  -D  debug: show every step and wait for a key after each child program\n"
    "  -Q  show the progress messages\n"
    "  -R  (first argument only) as -D -Q, and log every step to C:\\TESTING.TST\n"
    "  --quick    everyday use: no Enter at the program paths nor at the catalogue's\n"
    "             listings, one progress line instead (not with -D)\n"
    "  --check    look at the set-up and say what is missing; changes nothing\n"
    "\n"
    "Browser keys:\n"
    "  Up Down PgUp PgDn Home End  move      Enter  run the cart, or open the folder\n"
    "  C  the cart's Game Genie codes        G      pick codes, then run the cart\n"
    "  1  pick or define a colour scheme     L      write FileList.Txt\n"
    "  Del  delete the cart's archive        Esc    quit\n"
    "\n"
    "Environment:\n"
    "  CARTIX_QUICK=1  as --quick\n"
    "  CARTIX_DRIVES   drive letters to host folders: C=/dir;D=/dir2;E=/cd,cdrom\n"
    "  CARTIX_HOME     the per-user tree without CARTIX_DRIVES (default ~/.cartix)\n"
    "  DOS_PATH        the DOS PATH (for example C:\\UTIL)\n"
    "  DOS_COMSPEC     the command interpreter (default C:\\COMMAND.COM)\n"
    "  CARTIX_MGBA     the mgba program the emulator adapter starts\n"
    "  CARTIX_MGBA_UI  window or terminal: where the adapter plays\n"
    "  CARTIX_MGBA_SECONDS  end each run after this many seconds\n"
    "  CARTIX_PREVIEW=off   no preview pane beside the browser in a large terminal\n"
    "  CARTIX_PREVIEW_SECONDS  the emulated seconds before a cart's picture is taken\n"
    "\n"
    "The manual: man cartix.\n";

// Arguments that start with two dashes are the program's own, never cart
// names; the first one decides. Returns -1 to go on with the start.
int AnswerOwnOption(const std::vector<std::string>& arguments, const char* program) {
    // The loop passes over cart names and single-dash switches, so `cartix TETRIS --version` still
    // prints the version and runs nothing.
    for (const std::string& argument : arguments) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test: "-D" is skipped, while a bare "--" goes on to be refused as unknown.
        if (argument.rfind("--", 0) != 0) continue;
        if (argument == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("cartix %s\n", CARTIX_VERSION);
            return 0;
        }
        if (argument == "--check") {
            std::string report;
            // The status becomes the exit code, and the report goes to stdout whatever the status
            // is.
            int status = CheckSetUp(program, report);
            std::fputs(report.c_str(), stdout);
            return status;
        }
        std::fprintf(stderr, "cartix: unknown option %s (try cartix --help)\n", argument.c_str());
        return 2;
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Quick mode is no argument of the program's: taken out before the
    // switches and the direct run are read.
    bool quick = DosGetEnv("CARTIX_QUICK") == "1";
    // Every copy is removed, not just the first. With `cartix --quick TETRIS` one argument is
    // left, which still counts as a direct run. The switch can only turn quick mode on; it never
    // overrides the environment variable.
    if (std::erase(arguments, "--quick") > 0) quick = true;
    // Answered before SetUpDosView, so the help and the version can be had even where no drives
    // can be set up.
    if (int status = AnswerOwnOption(arguments, argv[0]); status >= 0) return status;
    std::string message;
    if (!SetUpDosView(argv[0], message)) {
        std::fprintf(stderr, "cartix: %s\n", message.c_str());
        return 2;
    }
    try {
        ConsoleStart();
        State.QuickMode = quick;
        // EndProgram stops the console and calls std::exit, so control does not come back here and
        // main's local objects are not destroyed.
        EndProgram(RunProgram(arguments));
    } catch (const IoError& e) {
        // The console must be stopped before printing, because the backend may still hold the
        // terminal; the message then lands on the restored screen.
        ConsoleStop();
        std::fprintf(stderr, "I/O error %d: %s\n", e.Code, e.What.c_str());
        return e.Code;
    } catch (const std::bad_alloc&) {
        ConsoleStop();
        std::fprintf(stderr, "cartix: out of memory\n");
        return 203;
    }
}
