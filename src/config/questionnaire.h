// The first-run questionnaire: the five emulator settings asked on the text
// screen, the three program paths, and the new cartix.cfg saved.
#pragma once

#include "config/config.h"

void AskConfig(CartixConfig& config);
