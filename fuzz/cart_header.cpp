// Fuzzes the header read of a cart image: any bytes as an image on a drive,
// whole first banks and short files alike. The title must come out as 16
// printable characters at most, the type code as one the catalogue knows,
// and the image's handle must be closed on every path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/header.h"
#include "platform/dos.h"
#include "platform/dosview.h"
#include "support.h"

namespace {
std::string Drive;

int OpenHandles() {
    int open = 0;
    for (const DosHandleSlot& slot : DosView.Handles) open += slot.Fd >= 0;
    return open;
}

bool KnownType(const std::string& code) {
    for (const char* known : CartTypeTable)
        if (code == known) return true;
    return code == "????";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Drive = StartScratchDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses: odd, the rest lies from 0x100 on in a whole
    // first bank (where the header is); even, the rest is the whole file.
    std::string image;
    if (data[0] & 1) {
        image.assign(0x100, '\0');
        image.append(reinterpret_cast<const char*>(data + 1), size - 1);
        if (image.size() < 16384) image.resize(16384, '\0');
    } else {
        image.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    WriteHostFile(Drive + "/CART.GB", image);

    int before = OpenHandles();
    CartHeader header = InspectCart("CART.GB");
    Require(OpenHandles() == before, "the image's handle was left open");
    Require(header.Title.Len() <= 16, "title longer than 16");
    for (char c : header.Title.View())
        Require(static_cast<unsigned char>(c) > 32 || c == ' ', "control byte in a title");
    Require(KnownType(header.TypeCode.Str()), "unknown type code " + header.TypeCode.Str());
    Text name;
    TypeName(header.TypeCode.View(), name);
    return 0;
}
