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

namespace {
const char* const Usage =
    "Usage: cartix [-D] [-Q] [-R]      browse the carts of D:\\GAMEBOY\\GAMES and run them\n"
    "       cartix [-D] [-Q] CART      run one cart (X.GB or X.ZIP) and end\n"
    "       cartix --check | --help | --version\n"
    "\n"
    "Switches (DOS style, any case):\n"
    "  -D  debug: show every step and wait for a key after each child program\n"
    "  -Q  show the progress messages\n"
    "  -R  (first argument only) as -D -Q, and log every step to C:\\TESTING.TST\n"
    "  --check    look at the set-up and say what is missing; changes nothing\n"
    "\n"
    "Browser keys:\n"
    "  Up Down PgUp PgDn Home End  move      Enter  run the cart, or open the folder\n"
    "  C  the cart's Game Genie codes        G      pick codes, then run the cart\n"
    "  1  pick or define a colour scheme     L      write FileList.Txt\n"
    "  Del  delete the cart's archive        Esc    quit\n"
    "\n"
    "Environment:\n"
    "  CARTIX_DRIVES   drive letters to host folders: C=/dir;D=/dir2;E=/cd,cdrom\n"
    "  CARTIX_HOME     the per-user tree used without CARTIX_DRIVES (default ~/.cartix)\n"
    "  DOS_PATH        the DOS PATH (for example C:\\UTIL)\n"
    "  DOS_COMSPEC     the command interpreter (default C:\\COMMAND.COM)\n"
    "  CARTIX_MGBA     the mgba program the emulator adapter starts\n"
    "  CARTIX_MGBA_UI  window or terminal: where the adapter plays\n"
    "  CARTIX_MGBA_SECONDS  end each run after this many seconds\n"
    "\n"
    "The manual: man cartix.\n";

// Arguments that start with two dashes are the program's own, never cart
// names; the first one decides. Returns -1 to go on with the start.
int AnswerOwnOption(const std::vector<std::string>& arguments, const char* program) {
    for (const std::string& argument : arguments) {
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
    if (int status = AnswerOwnOption(arguments, argv[0]); status >= 0) return status;
    std::string message;
    if (!DosStartUp(message)) {
        std::fprintf(stderr, "cartix: %s\n", message.c_str());
        return 2;
    }
    DosSetProgramHostPath(argv[0]);
    try {
        ConsoleStart();
        EndProgram(RunProgram(arguments));
    } catch (const IoError& e) {
        ConsoleStop();
        std::fprintf(stderr, "I/O error %d: %s\n", e.Code, e.What.c_str());
        return e.Code;
    } catch (const std::bad_alloc&) {
        ConsoleStop();
        std::fprintf(stderr, "cartix: out of memory\n");
        return 203;
    }
}
