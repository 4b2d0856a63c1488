// Reading a ZIP archive's directory (libzip) and a file's CRC-32 (zlib).
#include "platform/archive.h"

#include <zip.h>
#include <zlib.h>

#include "platform/dos.h"
#include "platform/dosview.h"

// Both functions return a DOS error code and clear their results first, so a failed call leaves
// nothing from an earlier one. The listing comes from the ZIP's directory without unpacking any
// member, while the checksum reads a whole loose file through the DOS handle calls.
int DosArchiveMembers(const std::string& archive, std::vector<ArchiveMember>& members) {
    members.clear();
    DosLocation where;
    int error = LocatePath(archive, true, where);
    if (error != DosOk) return error;
    if (!where.Device.empty() || where.IsDir) return ErrAccessDenied;
    int zipError = 0;
    zip_t* za = zip_open(where.Host.c_str(), ZIP_RDONLY, &zipError);
    if (!za) return zipError == ZIP_ER_OPEN || zipError == ZIP_ER_READ ? ErrReadFault : ErrInvalidFormat;
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name) continue;
        // A size or CRC the directory does not supply is stored as 0, so 0 may also mean unknown.
        members.push_back({st.name, st.valid & ZIP_STAT_SIZE ? st.size : 0, st.valid & ZIP_STAT_CRC ? st.crc : 0});
    }
    zip_discard(za);
    return DosOk;
}

int DosFileChecksum(const std::string& path, std::uint64_t& size, std::uint32_t& crc) {
    size = 0;
    crc = 0;
    int handle = -1;
    int error = DosOpen(path, OpenRead, handle);
    if (error != DosOk) return error;
    uLong sum = crc32(0L, Z_NULL, 0);
    static char buffer[1 << 16];
    std::size_t done = 0;
    do {
        error = DosRead(handle, buffer, sizeof buffer, done);
        sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(done));
        // Only a short read ends the loop: a file of exactly 65536 bytes takes a second read,
        // which brings 0 bytes and leaves the sum unchanged.
        size += done;
    } while (error == DosOk && done == sizeof buffer);
    DosClose(handle);
    crc = static_cast<std::uint32_t>(sum);
    return error;
}
