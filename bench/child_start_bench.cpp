// The start of a quiet child, as the catalogue build starts PKUNZIP for every
// archive (RunQuiet: found along the DOS view, output on NUL, the program's
// screen kept), against a bare start of the same program from a shell loop.
// The rounds alternate; each figure is the median of the rounds with their
// minimum and maximum. Prints figures; asserts nothing.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/runner.h"
#include "control/driver.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/e2e.h"
#include "timing.h"

namespace {
constexpr int Rounds = 11;
constexpr int Starts = 200;
const double Target = 1.3;

}  // namespace

int main() {
    DriveTree tree;
    tree.AddDrive('C');
    tree.InstallTool('C', "UTIL/PKUNZIP.EXE", "pkunzip");
    setenv("CARTIX_DRIVES", tree.Mapping().c_str(), 1);
    setenv("CARTIX_CONSOLE", "headless", 1);
    setenv("CARTIX_KEYS", "", 1);
    unsetenv("CARTIX_SCREEN");
    unsetenv("CARTIX_SCREEN_LOG");
    std::string message;
    if (!DosStartUp(message)) {
        std::fprintf(stderr, "child_start_bench: %s\n", message.c_str());
        return 1;
    }
    ConsoleStart();
    ResetProgramState();

    const std::string program = tree.Host('C', "UTIL/PKUNZIP.EXE");
    const std::string loop = "sh -c 'i=0; while [ $i -lt " + std::to_string(Starts) +
        " ]; do \"$0\" --version >/dev/null; i=$((i + 1)); done' " + Quoted(program);
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < Rounds; ++round) {
        double start = Now();
        for (int i = 0; i < Starts; ++i) RunQuiet("C:\\UTIL\\PKUNZIP.EXE", "--version");
        double quiet = (Now() - start) / Starts;
        start = Now();
        if (std::system(loop.c_str()) != 0) {
            std::fprintf(stderr, "child_start_bench: the shell loop failed\n");
            return 1;
        }
        double bare = (Now() - start) / Starts;
        ours.push_back(quiet * 1000);
        theirs.push_back(bare * 1000);
        ratios.push_back(quiet / bare);
    }
    ConsoleStop();
    Spread a = SpreadOf(ours), b = SpreadOf(theirs), r = SpreadOf(ratios);
    std::printf(
        "%-44s ours %.3f ms (%.3f-%.3f)  shell loop %.3f ms (%.3f-%.3f)  ratio %.2f (%.2f-%.2f) (target %.2f: %s)\n",
        "quiet child start / bare start in sh loop", a.Median, a.Min, a.Max, b.Median, b.Min, b.Max, r.Median, r.Min,
        r.Max, Target, r.Median <= Target ? "met" : "MISSED");
    return 0;
}
