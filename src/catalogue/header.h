// Reading a cart image's header: its title and its type code.
#pragma once

#include <cstdint>
#include <string_view>

#include "textui/text.h"

struct CartHeader {
    CountedString<16> Title;
    CountedString<4> TypeCode;
};

// The four-character type code for each cartridge type byte 0-7.
extern const char* const CartTypeTable[8];

CartHeader InspectCart(std::string_view fileName);
// Sets `name` to the long name of a known code; leaves it unchanged otherwise.
void TypeName(std::string_view code, Text& name);
