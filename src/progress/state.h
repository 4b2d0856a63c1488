// The program-wide state: the switches' flags, the start and configuration
// folders and the debug log. The driver sets them at start-up; the parts
// below it read them (and the configuration search, the catalogue build and
// the browser set the one flag each that is theirs to set). One record, so
// a test can put it back with one assignment.
#pragma once

#include "textui/text.h"

struct ProgramState {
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
};

extern ProgramState State;
