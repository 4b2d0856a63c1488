// Telling a Game Boy image by its header: the Nintendo logo the boot ROM
// compares and the header checksum it verifies, whatever the file is called.
#pragma once

#include <string>
#include <string_view>

enum HeaderCheck { HeaderOk, HeaderTooShort, HeaderNoLogo, HeaderBadChecksum };

// No Game Boy cartridge holds more than 8 MiB.
constexpr std::size_t LargestImage = 8u << 20;
// The header ends at 0x14F.
constexpr std::size_t SmallestImage = 0x150;

HeaderCheck CheckCartHeader(std::string_view image);
// Why an image that fails the check is none, for the import's table.
std::string HeaderProblem(HeaderCheck check);
// The header title as a long name, for stems made from titles: the title
// field without a colour flag byte (0x80 or 0xC0) at its end, NUL and other
// control bytes as blanks, trailing blanks dropped. Needs a checked image.
std::string TitleLongName(std::string_view image);
