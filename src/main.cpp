// cartix: the program's entry. Sets up the DOS view and the console, runs
// the driver, and turns an unhandled I/O error into its report and exit code.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "control/driver.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"

int main(int argc, char** argv) {
    std::string message;
    if (!DosStartUp(message)) {
        std::fprintf(stderr, "cartix: %s\n", message.c_str());
        return 2;
    }
    DosSetProgramHostPath(argv[0]);
    std::vector<std::string> arguments(argv + 1, argv + argc);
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
