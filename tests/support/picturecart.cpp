// Builds the picture cart: a small SM83 program assembled here with labels.
#include "support/picturecart.h"

#include <cstdint>
#include <map>
#include <vector>

#include "support/cartimage.h"

namespace {
// Just enough of an assembler: bytes, labels, relative jumps and absolute
// addresses fixed up once every label is known.
struct Program {
    std::vector<std::uint8_t> Code;
    std::map<std::string, std::uint16_t> Labels;
    std::vector<std::pair<std::size_t, std::string>> Relative, Absolute;

    std::uint16_t Here() const { return static_cast<std::uint16_t>(ProgramOrigin + Code.size()); }
    Program& Bytes(std::initializer_list<std::uint8_t> bytes) {
        Code.insert(Code.end(), bytes);
        return *this;
    }
    Program& Label(const std::string& name) {
        Labels[name] = Here();
        return *this;
    }
    Program& Jump(std::uint8_t opcode, const std::string& label) {  // JR cc,label
        Code.push_back(opcode);
        Relative.emplace_back(Code.size(), label);
        Code.push_back(0);
        return *this;
    }
    Program& Address(std::uint8_t opcode, const std::string& label) {  // op (label)
        Code.push_back(opcode);
        Absolute.emplace_back(Code.size(), label);
        Code.insert(Code.end(), {0, 0});
        return *this;
    }
    std::string Assemble() {
        for (auto& [at, label] : Relative)
            Code[at] = static_cast<std::uint8_t>(Labels.at(label) - (ProgramOrigin + at + 1));
        for (auto& [at, label] : Absolute) {
            Code[at] = static_cast<std::uint8_t>(Labels.at(label) & 0xFF);
            Code[at + 1] = static_cast<std::uint8_t>(Labels.at(label) >> 8);
        }
        return std::string(Code.begin(), Code.end());
    }
};

const std::uint8_t JR = 0x18, JRNZ = 0x20, JRZ = 0x28, JRNC = 0x30, JRC = 0x38;
}  // namespace

std::string PictureProgram(PictureMotion motion) {
    // Tiles 0 and 1, 16 bytes each: plain shades 0 and 3, or both a checkerboard.
    std::vector<std::uint8_t> tiles(32);
    for (int i = 0; i < 16; ++i) {
        bool busy = motion == PictureMotion::Busy;
        std::uint8_t checker = (i / 2) % 2 ? 0x55 : 0xAA;
        tiles[i] = busy ? checker : 0x00;
        tiles[16 + i] = busy ? checker : 0xFF;
    }
    Program p;
    p.Bytes({0xF3, 0x31, 0xFE, 0xFF})  // DI; LD SP,$FFFE
        .Bytes({0x3E, 0x0A, 0xEA, 0x00, 0x00})  // enable the cart RAM
        .Bytes({0xFA, 0x00, 0xA0, 0x3C})  // LD A,($A000); INC A
        .Jump(JRNZ, "counted")  // a fresh save's $FF wraps to 0:
        .Bytes({0xAF, 0xEA, 0x02, 0xA0, 0xEA, 0x03, 0xA0})  // clear the counts, A=1
        .Bytes({0xEA, 0x04, 0xA0, 0xEA, 0x05, 0xA0, 0x3C})
        .Label("counted")
        .Bytes({0xEA, 0x00, 0xA0})  // LD ($A000),A
        .Label("vblank")
        .Bytes({0xF0, 0x44, 0xFE, 0x90})  // the LCD goes off only in VBlank
        .Jump(JRC, "vblank")
        .Bytes({0xAF, 0xE0, 0x40})  // LCDC = 0
        .Bytes({0x21, 0x00, 0x80, 0x06, 0x20})  // the two tiles from the table
        .Address(0x11, "tiles")  // LD DE,tiles
        .Label("tile")
        .Bytes({0x1A, 0x13, 0x22, 0x05})
        .Jump(JRNZ, "tile")
        .Bytes({0x21, 0x00, 0x98, 0x0E, 0x20})  // the map: 32 rows
        .Label("row")
        .Bytes({0x06, 0x00})
        .Label("column")
        .Bytes({0x78});  // LD A,B
    // Standing, columns 0-9 are tile 1: the left half of the screen. Moving,
    // every 16 columns: a band edge is always in sight, so every frame changes.
    if (motion == PictureMotion::Scroll) p.Bytes({0xE6, 0x0F});  // AND $0F
    p.Bytes({0xFE, 0x0A, 0x3E, 0x00})  // columns 0-9: tile 1
        .Jump(JRNC, "put")
        .Bytes({0x3E, 0x01})
        .Label("put")
        .Bytes({0x22, 0x04, 0x78, 0xFE, 0x20})
        .Jump(JRNZ, "column")
        .Bytes({0x0D})
        .Jump(JRNZ, "row")
        .Bytes({0x3E, 0xE4, 0xE0, 0x47})  // BGP: shade n for colour n
        .Bytes({0xAF, 0xE0, 0x42, 0xE0, 0x43})  // SCY = SCX = 0
        .Bytes({0x3E, 0x91, 0xE0, 0x40})  // LCD and background on
        .Label("frame")
        .Bytes({0xF0, 0x44, 0xFE, 0x90})
        .Jump(JRNZ, "frame")  // once per frame, at line 144
        .Bytes({0x21, 0x04, 0xA0, 0x34})
        .Jump(JRNZ, "buttons")
        .Bytes({0x23, 0x34})  // count it
        .Label("buttons")
        .Bytes({0x3E, 0x10, 0xE0, 0x00})  // select the buttons
        .Bytes({0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00})
        .Bytes({0xCB, 0x47})
        .Jump(JRZ, "held")  // bit 0 low: A is down
        .Bytes({0x3E, 0xE4, 0xE0, 0x47})
        .Jump(JR, "scroll")
        .Label("held")
        .Bytes({0x3E, 0x1B, 0xE0, 0x47})  // inverted palette
        .Bytes({0x21, 0x02, 0xA0, 0x34})
        .Jump(JRNZ, "scroll")
        .Bytes({0x23, 0x34})
        .Label("scroll")
        .Bytes({0x3E, 0x30, 0xE0, 0x00})
        .Address(0xFA, "step")  // LD A,(step)
        .Bytes({0x47, 0xF0, 0x43, 0x80, 0xE0, 0x43})  // SCX += step
        .Label("leave")
        .Bytes({0xF0, 0x44, 0xFE, 0x90})
        .Jump(JRZ, "leave")
        .Jump(JR, "frame")
        .Label("step")
        .Bytes({static_cast<std::uint8_t>(motion == PictureMotion::Still ? 0 : 1)})
        .Label("tiles");
    p.Code.insert(p.Code.end(), tiles.begin(), tiles.end());
    return p.Assemble();
}

std::string MakePictureCart(const std::string& title, PictureMotion motion) {
    return MakeCartImage(title, 0x03, 32768, PictureProgram(motion));
}
