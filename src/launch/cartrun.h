// Running a cart: unpack, write its settings, emulate, pack the save back.
#pragma once

#include "catalogue/entry.h"
#include "config/config.h"
#include "genie/codelist.h"
#include "textui/text.h"

// The extra emulator options chosen by the cart's title.
Text GameExtras(std::string_view title);
void CartRun(const CartixConfig& config, const GenieCodeList& genie, std::string_view options, const CartEntry& entry);
