// The first-run questionnaire: the five emulator settings asked on the text
// screen, the three program paths, and the new cartix.cfg saved.
#pragma once

#include "config/record.h"

void AskConfig(CartixConfig& config);
// The three program paths a new cartix.cfg gets: vgb-dos.exe from the DOS
// PATH when it is there, else C:\UTIL's, and PKZIP and PKUNZIP in C:\UTIL.
void SetDefaultPaths(CartixConfig& config);
