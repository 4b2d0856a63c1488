// Which backend shows the console: the headless one when CARTIX_CONSOLE is
// "headless", the terminal otherwise.
#include <cstdlib>
#include <cstring>

#include "platform/console_backend.h"

const ConsoleBackendOps& ChosenConsoleBackend() {
    const char* kind = std::getenv("CARTIX_CONSOLE");
    return kind && std::strcmp(kind, "headless") == 0 ? HeadlessConsole : TerminalConsole;
}
