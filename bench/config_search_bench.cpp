// The walk of a drive's tree that looks for cartix.cfg: directories visited
// per second on a generated tree of 10,100 folders that holds no file,
// so every folder is entered and listed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "config/search.h"
#include "control/driver.h"
#include "platform/dos.h"
#include "progress/state.h"
#include "support/e2e.h"

namespace {
// D:\ holds 10 folders, each 10, each 100: 10 + 100 + 10,000 folders.
constexpr int Fanout[] = {10, 10, 100};
constexpr int Folders = 10 + 100 + 10000;

struct WalkFixture {
    DriveTree Tree;
    WalkFixture() {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        for (int a = 0; a < Fanout[0]; ++a)
            for (int b = 0; b < Fanout[1]; ++b)
                for (int c = 0; c < Fanout[2]; ++c)
                    Tree.MakeDir('D', "A" + std::to_string(a) + "/B" + std::to_string(b) + "/C" + std::to_string(c));
        setenv("CARTIX_DRIVES", Tree.Mapping().c_str(), 1);
        std::string message;
        if (!DosStartUp(message)) std::fprintf(stderr, "%s\n", message.c_str());
        ResetProgramState();
    }
    ~WalkFixture() {
        ResetProgramState();
        DosReset();
    }
};

void BM_FindInTree(benchmark::State& state) {
    static WalkFixture fixture;
    for (auto _ : state) benchmark::DoNotOptimize(FindInTree("D:\\", "cartix.cfg"));
    // The root is visited too.
    state.SetItemsProcessed(state.iterations() * (Folders + 1));
    state.counters["folders"] = Folders + 1;
}
BENCHMARK(BM_FindInTree)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
