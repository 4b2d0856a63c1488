// The program-wide state: the flags and texts the driver sets, the records
// it owns from start-up to shutdown, the catalogue and the browser position.
// One record, reset by one call, so that every test can start clean.
#pragma once

#include <array>
#include <cstdint>

#include "catalogue/entry.h"
#include "config/config.h"
#include "genie/codelist.h"
#include "schemes/scheme.h"
#include "textui/text.h"

struct ProgramState {
    // Switches and flags.
    bool LogSilenced = true;
    bool DebugMode = false;
    bool DebugLogFile = false;
    bool ConfigFound = false;
    bool CdromMode = false;
    bool SchemeChosen = false;
    // Everyday use (--quick or CARTIX_QUICK=1), never with -D: the start-up's
    // program paths and the build's listings are not waited for.
    bool QuickMode = false;
    Text StartDir;
    Text ConfigDir;
    int DebugLog = -1;  // DOS handle of C:\TESTING.TST, -1 while not open
    int DebugLogError = 0;  // why C:\TESTING.TST could not be created

    // Records owned by the driver.
    CartixConfig Config;
    ColourScheme Scheme;
    GenieCodeList Genie;

    // The catalogue list, its cursor and counters, and the directory table.
    CartEntry* ListFirst = nullptr;
    CartEntry* EntryCursor = nullptr;
    std::int16_t EntryCount = 0;
    std::array<Text, DirTableSize> DirTable;  // slot 1 is DirTable[0]
    std::int16_t DirCount = 0;

    // Browser position.
    std::int16_t TopEntry = -1;
    std::int16_t CursorRow = -1;
    std::int16_t TotalEntries = 0;

    // The program runner's standard output redirection.
    bool OutputRedirected = false;
};

extern ProgramState State;

// Releases the catalogue and puts every field back to its start value, and
// with it the mouse layer's and the program runner's own state.
void ResetProgramState();
