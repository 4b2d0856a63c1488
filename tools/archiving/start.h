// How PKZIP and PKUNZIP begin: a command line that asks for no work (one
// that is wrong, --help, --version) answered alike, then the view of names.
#pragma once

#include <string>

enum class Request { Work, Help, Version };

// Help or Version when the first argument asks for it (only there counts);
// else Work.
Request AskedFirst(int argc, char** argv);

struct Archiver {
    const char* Name;  // "pkzip", as --version gives it
    const char* Prefix;  // "PKZIP", before its messages
    const char* Usage;
};

// Answers what the command line asked for other than work: what is wrong
// with it (`wrong`, when not empty, on standard error), the usage or the
// version; else starts the view of names (StartNameView). True when the
// work may begin; else `status` is the exit status.
bool StartArchiver(const Archiver& tool, Request asked, const std::string& wrong, int& status);
