// Writing texts with embedded colour codes ("|14" yellow, "|09" light blue on black).
#pragma once

#include <string_view>

void WriteCoded(std::string_view text);
void WriteCodedLine(std::string_view text);
