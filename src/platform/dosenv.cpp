// The DOS environment (PATH and COMSPEC from their DOS_ variables, the
// candidates a program is tried under along PATH), the programs the view
// names (its own path in the DOS view, the mgba it hands carts to), and
// the clock.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string DosGetEnv(const std::string& name) {
    std::string upper = DosUpper(name);
    if (upper == "PATH") {
        const char* v = std::getenv("DOS_PATH");
        return v ? v : "";
    }
    if (upper == "COMSPEC") {
        const char* v = std::getenv("DOS_COMSPEC");
        return v && *v ? v : "C:\\COMMAND.COM";
    }
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

std::vector<std::string> DosPathCandidates(const std::string& name) {
    std::vector<std::string> candidates;
    std::string path = DosGetEnv("PATH");
    for (std::string_view entry : SplitAt(path, ';')) {
        if (entry.empty()) continue;
        char last = entry.back();
        candidates.push_back(std::string(entry) + (last == '\\' || last == ':' ? "" : "\\") + name);
    }
    return candidates;
}

std::string DosProgramPath() {
    std::string host = DosView.ProgramHostPath.empty() ? RealPathOf("/proc/self/exe") : DosView.ProgramHostPath;
    std::string path = DosPathOfHost(host);
    return path.empty() ? "C:\\CARTIX.EXE" : path;
}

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

void DosSetProgramHostPath(const std::string& hostPath) {
    // A name with a slash is kept as written (a link in a drive stays that
    // link); a bare name was found along the host PATH.
    if (hostPath.find('/') == std::string::npos) {
        DosView.ProgramHostPath = RealPathOf("/proc/self/exe");
        return;
    }
    std::string base = DosView.Started ? DosView.StartHostCwd : HostWorkingDirectory();
    DosView.ProgramHostPath = AbsoluteHostPath(hostPath, base);
}

void DosGetTime(int& hour, int& minute, int& second, int& hundredths) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    hundredths = static_cast<int>(now.tv_nsec / 10000000);
}
