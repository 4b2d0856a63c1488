// Test cart images: any title, type byte and size, with a proper header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// An image of `size` bytes whose header holds the logo, `title` (up to 16
// bytes, NUL-filled), the cartridge type byte and correct checksums.
std::string MakeCartImage(std::string_view title, std::uint8_t type, std::size_t size = 32768);
