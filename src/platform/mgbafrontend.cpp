// Where the shipped mGBA adapter plays, from the environment: the choice
// asked for, the display, and the mgba program found.
#include "platform/mgbafrontend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/dosview.h"

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string MgbaProgramPath() {
    if (const char* chosen = std::getenv("CARTIX_MGBA"); chosen && *chosen)
        return IsExecutableFile(chosen) ? chosen : "";
    const char* path = std::getenv("PATH");
    if (path)
        for (std::string_view folder : SplitAt(path, ':')) {
            std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/mgba";
            if (IsExecutableFile(candidate)) return candidate;
        }
    return IsExecutableFile("/usr/games/mgba") ? "/usr/games/mgba" : "";
}

MgbaFrontEnd ChooseMgbaFrontEnd(bool terminalAvailable) {
    auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    const std::string ui = set("CARTIX_MGBA_UI") ? std::getenv("CARTIX_MGBA_UI") : "";
    if (!ui.empty() && ui != "window" && ui != "terminal") return MgbaFrontEnd::BadChoice;
    const bool noDisplay = !set("DISPLAY") && !set("WAYLAND_DISPLAY");
    if (ui == "terminal" || (ui.empty() && noDisplay)) return MgbaFrontEnd::Terminal;
    if (MgbaProgramPath().empty())
        return ui.empty() && terminalAvailable ? MgbaFrontEnd::Terminal : MgbaFrontEnd::NoMgba;
    // Without a display mGBA's window waits for ever, deaf to SIGTERM; an SDL
    // video driver chosen by hand (dummy, kmsdrm) may do.
    if (noDisplay && !set("SDL_VIDEODRIVER")) return MgbaFrontEnd::NoDisplay;
    return MgbaFrontEnd::Window;
}
