// The browser's answer to a key in a large directory: the command carried
// out and the list repainted, in-process on the headless console, for a
// catalogue of 2000 carts (the list is a linked list, so every row is a
// walk from its head).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "browser/commands.h"
#include "browser/screen.h"
#include "browser/selection.h"
#include "catalogue/entry.h"
#include "control/driver.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "progress/state.h"
#include "support/e2e.h"

namespace {
constexpr int Carts = 2000;

struct BrowserFixture {
    DriveTree Tree;
    BrowserFixture() {
        Tree.AddDrive('C');
        setenv("CARTIX_DRIVES", Tree.Mapping().c_str(), 1);
        setenv("CARTIX_CONSOLE", "headless", 1);
        setenv("CARTIX_KEYS", "", 1);
        std::string message;
        if (!DosStartUp(message)) std::fprintf(stderr, "%s\n", message.c_str());
        ConsoleStart();
        ResetProgramState();
        for (int i = 1; i <= Carts; ++i) {
            AppendEntry();
            Catalogue.EntryCursor->Name = PadRight("CART" + std::to_string(i) + ".ZIP", 12);
            Catalogue.EntryCursor->SizeText = PadRight("131072", 9);
            Catalogue.EntryCursor->Description = "TITLE " + std::to_string(i);
            Catalogue.EntryCursor->TypeCode = "RWB1";
            ++Catalogue.EntryCount;
        }
        DrawBrowser(Config);
        ShowList();
    }
    ~BrowserFixture() {
        ConsoleStop();
        ResetProgramState();
        DosReset();
    }
};

BrowserFixture& Fixture() {
    static BrowserFixture fixture;
    return fixture;
}

// One key: the command, then the repaint of the next turn of the main loop.
void Answer(std::uint8_t code) {
    DoCommand(code);
    ShowList();
}

void BM_DownKey(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        if (SelectedIndex() >= Browser.TotalEntries) Answer(CmdHome);
        Answer(CmdDown);
    }
}
BENCHMARK(BM_DownKey)->Unit(benchmark::kMicrosecond);

void BM_PageDownKey(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        if (SelectedIndex() >= Browser.TotalEntries) Answer(CmdHome);
        Answer(CmdPageDown);
    }
}
BENCHMARK(BM_PageDownKey)->Unit(benchmark::kMicrosecond);

// The slowest repaint: the last sixteen entries, each reached from the head.
void BM_UpKeyAtTheEnd(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        Answer(CmdEnd);
        Answer(CmdUp);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UpKeyAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_DrawBrowser(benchmark::State& state) {
    Fixture();
    for (auto _ : state) DrawBrowser(Config);
}
BENCHMARK(BM_DrawBrowser)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
