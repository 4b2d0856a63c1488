// cartgen: writes a test cart image. Usage: cartgen FILE TITLE TYPE [SIZE [PROGRAM]]
// TYPE and SIZE are decimal or 0x-prefixed hexadecimal. PROGRAM puts a small
// Game Boy program into the image: "counter", the boot counter (see
// cartimage.h), or "picture", "scroll" and "busy", the picture cart's
// program standing, scrolling or changing every pixel (see picturecart.h);
// without it the image holds a header and a pattern only.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <iostream>

#include "support/cartimage.h"
#include "support/picturecart.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::cerr << "usage: cartgen FILE TITLE TYPE [SIZE [PROGRAM]]\n";
        return 2;
    }
    unsigned long type = std::strtoul(argv[3], nullptr, 0);
    unsigned long size = argc >= 5 ? std::strtoul(argv[4], nullptr, 0) : 32768;
    if (type > 255 || size > 8u * 1024 * 1024) {
        std::cerr << "cartgen: type must be 0-255 and size at most 8 MiB\n";
        return 2;
    }
    std::string image;
    if (argc == 6) {
        const std::string program = argv[5];
        std::string code;
        if (program == "counter") code = BootCounterProgram();
        else if (program == "picture") code = PictureProgram(PictureMotion::Still);
        else if (program == "scroll") code = PictureProgram(PictureMotion::Scroll);
        else if (program == "busy") code = PictureProgram(PictureMotion::Busy);
        else {
            std::cerr << "cartgen: unknown program " << program << " (known: counter, picture, scroll, busy)\n";
            return 2;
        }
        image = MakeCartImage(argv[2], static_cast<std::uint8_t>(type), size, code);
    } else {
        image = MakeCartImage(argv[2], static_cast<std::uint8_t>(type), size);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::cerr << "cartgen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
