// What the set-up check learns of the host beyond the DOS view, without
// changing anything: the terminal on standard output, where mGBA's library
// is, and the file a link finally leads to.
#pragma once

#include <string>

struct TerminalFacts {
    bool Present = false;  // standard output is a terminal
    int Columns = 0, Rows = 0;
    std::string Type;  // TERM
    bool TypeKnown = false;  // the terminal database describes that type
    bool Addressable = false;  // the type can move the cursor anywhere
    int Colours = 0;  // what the type offers; 0 for none
    int ColourPairs = 0;
};
// Looks at the terminal without taking it: no mode changed, nothing written.
TerminalFacts ProbeTerminal();

// The file name a host path leads to once every link is followed ("pkunzip"
// for a C:\UTIL\PKUNZIP.EXE linked to the shipped tool); empty when it leads
// nowhere.
std::string HostFileNameBehind(const std::string& host);

// A libmgba.so.* the dynamic linker finds (its cache, LD_LIBRARY_PATH, the
// standard folders); empty when there is none.
std::string FindMgbaLibrary();
