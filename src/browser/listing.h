// The cart listing file of the "L" command.
#pragma once

#include <cstdint>

#include "textui/text.h"

void MakeListing();
Text ThousandsText(std::int32_t number);
