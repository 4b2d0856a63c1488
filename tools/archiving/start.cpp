// The archivers' shared start; see start.h.
#include "start.h"

#include <cstdio>

#include "names.h"

namespace {
// The statuses both archivers give these cases.
constexpr int StatusOk = 0, StatusBadUsage = 16;
}  // namespace

Request AskedFirst(int argc, char** argv) {
    // An absent first argument becomes "", which matches neither option and so means Work.
    const std::string first = argc >= 2 ? argv[1] : "";
    return first == "--help" ? Request::Help : first == "--version" ? Request::Version : Request::Work;
}

bool StartArchiver(const Archiver& tool, Request asked, const std::string& wrong, int& status) {
    // This status stands for help and version, which still return false because no work follows. A
    // wrong command line is reported before anything asked for, and StartNameView runs only when
    // none of these cases applies.
    status = StatusOk;
    if (!wrong.empty()) {
        std::fputs(wrong.c_str(), stderr);
        status = StatusBadUsage;
    } else if (asked == Request::Help) {
        std::fputs(tool.Usage, stdout);
    } else if (asked == Request::Version) {
        std::printf("%s %s\n", tool.Name, CARTIX_VERSION);
    } else if (std::string message; !StartNameView(message)) {
        std::fprintf(stderr, "%s: %s\n", tool.Prefix, message.c_str());
        status = StatusBadUsage;
    } else {
        return true;
    }
    return false;
}
