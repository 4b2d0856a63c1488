// The per-cart emulator settings file (the image's name with CFG).
#pragma once

#include <string_view>

#include "genie/codelist.h"

void WriteCartSettings(std::string_view name, std::string_view optionText, const GenieCodeList& genie);
