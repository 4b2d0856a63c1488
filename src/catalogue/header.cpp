// Reading a cart image's header: the title at 0x134 and the cartridge type
// byte at 0x147, turned into the catalogue's four-character type code.
#include "catalogue/header.h"

#include <array>

#include "catalogue/build.h"
#include "platform/cartheader.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "progress/files.h"

const char* const CartTypeTable[8] = {"R...", "R..1", "RW.1", "RWB1", "????", "R..2", "R.B2", "R..."};

namespace {
constexpr std::size_t HeaderBankSize = 16384;

void WriteOpenError(std::string_view fileName, std::string_view message) {
    WriteTextLine(Text("Error | ") + PadLeft(fileName, 20) + "| " + PadLeft(message, 48));
}
}  // namespace

CartHeader InspectCart(std::string_view fileName) {
    CartHeader header;
    header.TypeCode = "????";
    Text errorText;
    if (!fileName.empty() && fileName[0] == '-') return header;

    // A disc's images are read-only, so there they are opened for reading.
    int handle = -1;
    int mode = OnCdromDrive(fileName) ? OpenRead : OpenReadWrite;
    if (DosOpen(std::string(fileName), mode, handle) != DosOk) {
        WriteOpenError(fileName, "Couldn't open file.");
        return header;
    }
    std::array<std::uint8_t, HeaderBankSize> bank{};
    std::size_t done = 0;
    if (DosRead(handle, bank.data(), bank.size(), done) != DosOk || done < bank.size()) {
        WriteOpenError(fileName, "Couldn't read header.");
        CheckIo(DosClose(handle), std::string(fileName));
        return header;
    }

    CartHeaderBytes fields;
    ReadCartHeader(std::string_view(reinterpret_cast<const char*>(bank.data()), bank.size()), fields);
    // The whole title field, the colour flag's byte included, as it stands.
    for (std::uint8_t c : fields.TitleField) header.Title += c <= 32 ? ' ' : static_cast<char>(c);
    std::uint8_t type = fields.CartType;
    header.TypeCode = type <= 7 && type != 4 ? CartTypeTable[type % 7] : "????";
    if (header.TypeCode == "????") errorText += "[Invalid Types]";
    if (errorText.Len() > 1) WriteTextLine(Text("Error -") + PadLeft(fileName, 20) + "| " + errorText + " |");
    CheckIo(DosClose(handle), std::string(fileName));
    return header;
}

void TypeName(std::string_view code, Text& name) {
    static const char* const Codes[7] = {"R...", "R..1", "RW.1", "RWB1", "????", "R..2", "R.B2"};
    static const char* const Names[7] = {"ROM",     "ROM+MBC1", "ROM+MBC1+RAM",    "ROM+MBC1+RAM+BATTERY",
                                         "UNKNOWN", "ROM+MBC2", "ROM+MBC2+BATTERY"};
    for (int i = 0; i < 7; ++i)
        if (code == Codes[i]) name = Names[i];
}
