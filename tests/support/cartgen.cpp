// cartgen: writes a test cart image. Usage: cartgen FILE TITLE TYPE [SIZE]
// TYPE and SIZE are decimal or 0x-prefixed hexadecimal.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "support/cartimage.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: cartgen FILE TITLE TYPE [SIZE]\n";
        return 2;
    }
    unsigned long type = std::strtoul(argv[3], nullptr, 0);
    unsigned long size = argc == 5 ? std::strtoul(argv[4], nullptr, 0) : 32768;
    if (type > 255 || size > 8u * 1024 * 1024) {
        std::cerr << "cartgen: type must be 0-255 and size at most 8 MiB\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::string image = MakeCartImage(argv[2], static_cast<std::uint8_t>(type), size);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::cerr << "cartgen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
