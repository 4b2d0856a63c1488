// The DOS view's lookup of a name that is not there (FileExists, as the
// build asked "was X.GB loose?" and PKUNZIP "is X.GB taken?" of every
// archive): it must read the whole folder for a name of another case. In a
// folder of 2,500 archives, side by side with the build's private folder.
// The rounds alternate; each figure is the median of the rounds with their
// minimum and maximum. Prints figures; asserts nothing.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/driver.h"
#include "platform/dos.h"
#include "progress/files.h"
#include "support/e2e.h"
#include "timing.h"

namespace {
constexpr int Rounds = 11;
constexpr int Lookups = 200;
constexpr int Archives = 2500;

// Milliseconds a lookup of a missing image takes in the DOS folder `folder`.
double LookupTime(const std::string& folder) {
    if (ChDir(folder) != DosOk) return -1;
    double start = Now();
    for (int i = 0; i < Lookups; ++i) FileExists("C" + std::to_string(1000000 + i) + ".GB");
    return (Now() - start) / Lookups * 1000;
}
}  // namespace

int main() {
    DriveTree tree;
    tree.AddDrive('D');
    tree.MakeDir('D', "CARTIX.~0");
    for (int i = 0; i < Archives; ++i) tree.Write('D', "GAMES/C" + std::to_string(1000000 + i) + ".ZIP", "");
    setenv("CARTIX_DRIVES", tree.Mapping().c_str(), 1);
    std::string message;
    if (!DosStartUp(message)) {
        std::fprintf(stderr, "folder_lookup_bench: %s\n", message.c_str());
        return 1;
    }
    ResetProgramState();
    std::vector<double> games, own, ratios;
    for (int round = 0; round < Rounds; ++round) {
        double a = LookupTime("D:\\GAMES"), b = LookupTime("D:\\CARTIX.~0");
        games.push_back(a);
        own.push_back(b);
        ratios.push_back(a / b);
    }
    Spread a = SpreadOf(games), b = SpreadOf(own), r = SpreadOf(ratios);
    std::printf("%-46s %.3f ms (%.3f-%.3f)  private folder %.3f ms (%.3f-%.3f)  ratio %.0f (%.0f-%.0f)\n",
                "lookup of a missing name, folder of 2,500", a.Median, a.Min, a.Max, b.Median, b.Min, b.Max, r.Median,
                r.Min, r.Max);
    return 0;
}
