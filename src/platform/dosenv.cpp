// The DOS environment (PATH and COMSPEC from their DOS_ variables, the
// candidates a program is tried under along PATH), the program's own path
// in the DOS view, and the clock.
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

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
