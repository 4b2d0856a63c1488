// The small file helpers and the drive queries; see files.h.
#include "progress/files.h"

#include <string>

#include "platform/dos.h"
#include "platform/errors.h"

// Wraps the DOS calls in small file helpers and drive queries. FileExists and FileSizeOf choose
// their open mode through OnCdromDrive, and DeleteIfExists erases only what FileExists could open.
// CountDrives gets its upper bound from LastDrive, which switches the current drive while probing.
bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    std::string path(name);
    // Files on a CD-ROM can only be read, so the test opens them for reading there.
    int mode = OnCdromDrive(name) ? OpenRead : OpenReadWrite;
    int handle = -1;
    if (DosOpen(path, mode, handle) != DosOk) return false;
    CheckIo(DosClose(handle), "closing " + path);
    return true;
}

void DeleteIfExists(std::string_view name) {
    // A read-only file on a writable drive fails this test too, so it stays in place without an
    // error.
    if (!FileExists(name)) return;
    std::string path(name);
    CheckIo(DosErase(path), "erasing " + path);
}

Text FileInFolder(std::string_view folder, std::string_view name) {
    Text path(folder);
    if (path.At(path.Len()) != '\\') path += '\\';
    path += name;
    return path;
}

Text StemWithDot(std::string_view name) {
    // The first dot decides: "GAME.V1.GB" gives "GAME.".
    auto dot = name.find('.');
    if (dot == std::string_view::npos) return Text();
    return Text(name.substr(0, dot + 1));
}

std::int32_t FileSizeOf(std::string_view name) {
    int handle = -1;
    CheckIo(DosOpen(std::string(name), OnCdromDrive(name) ? OpenRead : OpenReadWrite, handle), std::string(name));
    std::int64_t size = 0;
    CheckIo(DosSeek(handle, 0, SeekEnd, size), std::string(name));
    CheckIo(DosClose(handle), std::string(name));
    return static_cast<std::int32_t>(size);
}

int CurrentDrive() { return DosGetDrive(); }

bool IsCdromDrive(int drive) { return DosIsCdromDrive(drive); }

bool OnCdromDrive(std::string_view path) { return DosIsCdromDrive(DosDriveOfPath(path)); }

char LastDrive() {
    int remembered = DosGetDrive();
    int count = DosSelectDrive(25);
    int answer = remembered;
    // Goes down from the highest number to the first drive whose selection holds: with a count of
    // 5 and no drive E, k = 4 fails and k = 3 gives 'D'.
    for (int k = count - 1; k >= 0; --k) {
        DosSelectDrive(k);
        if (DosGetDrive() == k) {
            answer = k;
            break;
        }
    }
    // Probing moved the current drive, so the remembered one is selected again.
    DosSelectDrive(remembered);
    return static_cast<char>('A' + answer);
}

bool DriveExists(char letter) {
    DosSearch search;
    return DosFindFirst(std::string(1, letter) + ":\\*.*", AttrAnyFile, search) == DosOk;
}

int CountDrives() {
    char last = LastDrive();
    int count = 0;
    // A and B are never counted; a last drive below C gives 0.
    for (char letter = 'C'; letter <= last; ++letter)
        if (DriveExists(letter)) ++count;
    return count;
}
