// The emulator option string built from the configuration record.
#pragma once

#include "config/config.h"
#include "textui/text.h"

// "-sound 1 -verbose 0 -video 1 -stereo normal -volume 15" and the like.
Text EmulatorOptions(const CartixConfig& config);
