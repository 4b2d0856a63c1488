// Starting PKUNZIP, PKZIP and the command interpreter.
#pragma once

#include <cstdint>
#include <string_view>

void RunQuiet(std::string_view programName, std::string_view arguments);
std::int16_t RunShell(std::string_view commandText);
bool RedirectOutput(std::string_view fileName);
void RestoreOutput();
// True while standard output is redirected by RedirectOutput.
extern bool OutputRedirected;
