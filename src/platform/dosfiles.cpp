// The DOS view's files: the handle table over host descriptors, devices,
// create/open/read/write, erase, rename and replace with read-only and
// CD-ROM rules the layer enforces itself, attributes and directory search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos.h"
#include "platform/dosview.h"

namespace {

// A negative Fd marks a free slot, so this rejects closed handles as well as numbers outside the
// table. The range test must come first, since the array is indexed right after it.
bool ValidHandle(int handle) { return handle >= 0 && handle < HandleCount && DosView.Handles[handle].Fd >= 0; }

// Gives the lowest free slot from 5 up, so a closed standard handle is not handed out here.
// Nothing is reserved: the slot stays free until TakeHandle fills it.
int FreeHandle() {
    for (int h = FirstFileHandle; h < HandleCount; ++h)
        if (DosView.Handles[h].Fd < 0) return h;
    return -1;
}

int HostFlags(int mode) { return mode == OpenRead ? O_RDONLY : mode == OpenWrite ? O_WRONLY : O_RDWR; }

// Puts a fresh host descriptor into a free handle.
int TakeHandle(int fd, int mode, int& handle) {
    // errno must still be the one set by the failed open or dup, so callers make no other system
    // call between that call and this one.
    if (fd < 0) return DosErrorFromErrno(errno);
    handle = FreeHandle();
    if (handle < 0) {
        // The descriptor belongs to this function from the call on, so it is closed on this path
        // too; otherwise it would leak.
        close(fd);
        return ErrTooManyOpenFiles;
    }
    // The host may have handed out 0, 1 or 2 if one of them was closed, and a plain dup lacks
    // close-on-exec. Duplicating from 3 up settles both before the slot is filled.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0) return DosErrorFromErrno(errno);
    DosView.Handles[handle] = {moved, mode};
    return DosOk;
}

int OpenDevice(const std::string& device, int mode, int& handle) {
    if (FreeHandle() < 0) return ErrTooManyOpenFiles;
    if (device == "CON") {
        // CON goes to the saved originals and not to handles 0 and 1, which DosForceDup may have
        // pointed elsewhere. Every mode but OpenRead gets the output side.
        int original = mode == OpenRead ? DosView.OriginalStdin : DosView.OriginalStdout;
        if (original < 0) return ErrAccessDenied;
        return TakeHandle(dup(original), mode, handle);
    }
    // The devices other than CON all end here: writes are discarded and a read reports end of file
    // at once.
    return TakeHandle(open("/dev/null", HostFlags(mode) | O_CLOEXEC), mode, handle);
}

// The DOS number for a change to a folder's names (new, erased, renamed).
int NameChangeRefused(const DosLocation& where) {
    // Needs a location LocatePath has filled in, as Drive is used as an index. Callers test the
    // result as a condition, which works because DosOk is zero.
    if (DosView.Drives[where.Drive].Cdrom || where.ParentReadOnly) return ErrAccessDenied;
    return DosOk;
}

// A name in 11-character FCB form ("TETRIS  GB "), upper-cased; `*` fills
// the rest of its field with `?`.
std::string FcbForm(const std::string& name) {
    // Split at the dot like other names, "." would come out as eleven blanks and could no longer
    // be told from an empty name.
    if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
    std::size_t dot = name.find('.');
    auto field = [](const std::string& part, std::size_t width) {
        std::string f;
        for (char c : part) {
            if (f.size() == width) break;
            if (c == '*') {
                f.append(width - f.size(), '?');
                break;
            }
            f += DosUpper(c);
        }
        f.append(width - f.size(), ' ');
        return f;
    };
    // Without a dot the extension is three blanks, so "*" finds just the names that have no
    // extension, while "*.*" becomes eleven question marks and finds all.
    return field(name.substr(0, dot), 8) + field(dot == std::string::npos ? "" : name.substr(dot + 1), 3);
}

bool FcbMatches(const std::string& pattern, const std::string& name) {
    for (std::size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// A pattern's last name: the DOS cut, wildcards allowed; false when a
// character DOS refuses is in it.
bool PatternName(const std::string& raw, std::string& pattern) {
    if (raw.empty()) return false;
    for (unsigned char c : raw)
        if (c != '*' && c != '?' && ForbiddenInName(c)) return false;
    std::size_t dot = raw.find('.');
    // More than one dot is refused, so "A.B.C" and ".." are no patterns, although "." passes.
    if (dot != std::string::npos && raw.find('.', dot + 1) != std::string::npos) return false;
    pattern = raw;
    return true;
}

}  // namespace

void OpenStandardHandles() {
    // Copies above the standard three, closed in children.
    auto privateCopy = [](int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); };
    // The slots hold copies, so closing or redirecting a DOS handle leaves the process's own
    // descriptors 0 to 2 untouched.
    for (int h = 0; h < 3; ++h) DosView.Handles[h] = {privateCopy(h), h == 0 ? OpenRead : OpenWrite};
    for (int h = 3; h < FirstFileHandle; ++h)
        DosView.Handles[h] = {open("/dev/null", O_RDWR | O_CLOEXEC), OpenReadWrite};
    DosView.OriginalStdin = privateCopy(0);
    DosView.OriginalStdout = privateCopy(1);
}

int HostDescriptor(int handle) { return ValidHandle(handle) ? DosView.Handles[handle].Fd : -1; }

// Opens for reading and writing, emptying a file that exists and making one that does not. A
// device name is opened instead and leaves the disk alone.
int DosCreate(const std::string& path, int& handle) {
    DosLocation where;
    int error = LocatePath(path, false, where);
    if (error != DosOk) return error;
    if (!where.Device.empty()) return OpenDevice(where.Device, OpenReadWrite, handle);
    // Tested before the open because O_TRUNC would already have emptied the file by the time
    // TakeHandle found the table full.
    if (FreeHandle() < 0) return ErrTooManyOpenFiles;
    if (DosView.Drives[where.Drive].Cdrom) return ErrAccessDenied;
    if (where.Exists) {
        if (where.IsDir || where.ReadOnly) return ErrAccessDenied;
        return TakeHandle(open(where.Host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOCTTY), OpenReadWrite, handle);
    }
    if (where.ParentReadOnly) return ErrAccessDenied;
    // O_EXCL makes the open fail on a host entry the lookup did not show, instead of creating a
    // file through a dangling link.
    return TakeHandle(open(where.Host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666), OpenReadWrite,
                      handle);
}

int DosCreateNew(const std::string& path, int& handle) {
    DosLocation where;
    int error = LocatePath(path, false, where);
    if (error != DosOk) return error;
    if (!where.Device.empty() || where.Exists) return ErrFileExists;
    if (FreeHandle() < 0) return ErrTooManyOpenFiles;
    // The name is known to be free here, so what remains is whether the drive and the folder
    // accept a new one.
    if (int refused = NameChangeRefused(where)) return refused;
    int fd = open(where.Host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    // A host entry the DOS view does not show (a dangling link, say) still
    // takes the name: taken, as for a file, so the caller tries another.
    if (fd < 0 && errno == EEXIST) return ErrFileExists;
    return TakeHandle(fd, OpenReadWrite, handle);
}

int DosOpen(const std::string& path, int mode, int& handle) {
    if (mode != OpenRead && mode != OpenWrite && mode != OpenReadWrite) return ErrInvalidAccess;
    DosLocation where;
    int error = LocatePath(path, true, where);
    if (error != DosOk) return error;
    if (!where.Device.empty()) return OpenDevice(where.Device, mode, handle);
    if (where.IsDir) return ErrAccessDenied;
    // Checked here because the host may well permit the write: files on a CD-ROM drive or linked
    // in from outside it count as read-only whatever their permission bits say.
    if (mode != OpenRead && where.ReadOnly) return ErrAccessDenied;
    if (FreeHandle() < 0) return ErrTooManyOpenFiles;
    return TakeHandle(open(where.Host.c_str(), HostFlags(mode) | O_CLOEXEC | O_NOCTTY), mode, handle);
}

int DosClose(int handle) {
    if (!ValidHandle(handle)) return ErrInvalidHandle;
    close(DosView.Handles[handle].Fd);
    // Resetting the slot sets Fd back to -1 and so frees it. A stale number could later belong to
    // an unrelated descriptor.
    DosView.Handles[handle] = {};
    return DosOk;
}

int DosRead(int handle, void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    if (!ValidHandle(handle)) return ErrInvalidHandle;
    if (DosView.Handles[handle].Mode == OpenWrite) return ErrAccessDenied;
    char* bytes = static_cast<char*>(buffer);
    // One host read may return less than asked, as a pipe does, so reading goes on until the count
    // is met or the input ends. On an error, done still tells how much arrived.
    while (done < count) {
        ssize_t n = read(DosView.Handles[handle].Fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno);
        // End of file is no error: asking for 100 bytes with 30 left gives DosOk and done = 30.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return DosOk;
}

int DosWrite(int handle, const void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    if (!ValidHandle(handle)) return ErrInvalidHandle;
    if (DosView.Handles[handle].Mode == OpenRead) return ErrAccessDenied;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = write(DosView.Handles[handle].Fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno);
        // A write that takes nothing would otherwise repeat forever, so it is reported as a full
        // disk.
        if (n == 0) return ErrDiskFull;
        done += static_cast<std::size_t>(n);
    }
    return DosOk;
}

int DosWriteLine(int handle, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    std::size_t done = 0;
    return DosWrite(handle, line.data(), line.size(), done);
}

int DosSeek(int handle, std::int64_t offset, int from, std::int64_t& position) {
    if (!ValidHandle(handle)) return ErrInvalidHandle;
    int whence = from == SeekStart ? SEEK_SET : from == SeekCurrent ? SEEK_CUR : from == SeekEnd ? SEEK_END : -1;
    if (whence < 0) return ErrInvalidFunction;
    off_t at = lseek(DosView.Handles[handle].Fd, static_cast<off_t>(offset), whence);
    // EINVAL means the target lies before the start of the file, for example -10 from SeekStart.
    // position is left unchanged on every failure.
    if (at < 0) return errno == EINVAL ? ErrInvalidFunction : DosErrorFromErrno(errno);
    position = at;
    return DosOk;
}

int DosTruncate(int handle) {
    if (!ValidHandle(handle)) return ErrInvalidHandle;
    if (DosView.Handles[handle].Mode == OpenRead) return ErrAccessDenied;
    int fd = DosView.Handles[handle].Fd;
    off_t at = lseek(fd, 0, SEEK_CUR);
    struct stat info;
    if (at < 0 || fstat(fd, &info) != 0) return DosErrorFromErrno(errno);
    // The cut is made at the current position, which also lengthens the file when that lies past
    // its end. Null devices have no length to set, so they report success.
    if (!S_ISREG(info.st_mode)) return DosOk;
    return ftruncate(fd, at) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int DosCommit(int handle) {
    if (!ValidHandle(handle)) return ErrInvalidHandle;
    // Devices and pipes have nothing to flush.
    if (fsync(DosView.Handles[handle].Fd) != 0 && errno != EINVAL && errno != EROFS) return DosErrorFromErrno(errno);
    return DosOk;
}

int DosForceDup(int handle, int target) {
    if (!ValidHandle(handle) || target < 0 || target >= HandleCount) return ErrInvalidHandle;
    if (handle == target) return DosOk;
    // The copy is made before the target is closed, so a failure here leaves the target as it was.
    // Afterwards both handles share one file position.
    int fd = fcntl(DosView.Handles[handle].Fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return DosErrorFromErrno(errno);
    if (DosView.Handles[target].Fd >= 0) close(DosView.Handles[target].Fd);
    DosView.Handles[target] = {fd, DosView.Handles[handle].Mode};
    return DosOk;
}

int DosErase(const std::string& path) {
    DosLocation where;
    int error = LocatePath(path, true, where);
    if (error != DosOk) return error;
    if (!where.Device.empty() || where.IsDir || where.ReadOnly) return ErrAccessDenied;
    if (int refused = NameChangeRefused(where)) return refused;
    return unlink(where.Host.c_str()) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int DosRename(const std::string& from, const std::string& to) {
    DosLocation source, target;
    int error = LocatePath(from, true, source);
    if (error != DosOk) return error;
    // Empty Parts means the drive's root, which has no name to change.
    if (!source.Device.empty() || source.Parts.empty()) return ErrAccessDenied;
    error = LocatePath(to, false, target);
    if (error != DosOk) return error;
    // The lookup ignores case, so a new name that differs from the old one in case alone also
    // counts as taken.
    if (!target.Device.empty() || target.Exists) return ErrAccessDenied;
    if (source.Drive != target.Drive) return ErrNotSameDevice;
    if (source.ReadOnly && !source.IsDir) return ErrAccessDenied;
    if (int refused = NameChangeRefused(source)) return refused;
    if (int refused = NameChangeRefused(target)) return refused;
    // The no-replace flag lets the host refuse a name that appeared after the lookup, or one the
    // DOS view hides; a plain rename would overwrite it.
    if (renameat2(AT_FDCWD, source.Host.c_str(), AT_FDCWD, target.Host.c_str(), RENAME_NOREPLACE) == 0) return DosOk;
    if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno);
    // A file system without the no-replace rename: the lookup above already
    // found the name free.
    return rename(source.Host.c_str(), target.Host.c_str()) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int DosReplace(const std::string& from, const std::string& to) {
    DosLocation source, target;
    int error = LocatePath(from, true, source);
    if (error != DosOk) return error;
    if (!source.Device.empty() || source.IsDir) return ErrAccessDenied;
    error = LocatePath(to, false, target);
    if (error != DosOk) return error;
    if (!target.Device.empty()) return ErrAccessDenied;
    if (source.Drive != target.Drive) return ErrNotSameDevice;
    // Unlike DosRename, an existing target is welcome as long as it is a writable file. The host
    // rename then swaps it in as one step.
    if (target.Exists && (target.IsDir || target.ReadOnly)) return ErrAccessDenied;
    if (int refused = NameChangeRefused(source)) return refused;
    if (int refused = NameChangeRefused(target)) return refused;
    return rename(source.Host.c_str(), target.Host.c_str()) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int DosGetAttributes(const std::string& path, std::uint8_t& attributes) {
    DosLocation where;
    int error = LocatePath(path, true, where);
    if (error != DosOk) return error;
    if (!where.Device.empty()) return ErrFileNotFound;
    attributes = where.IsDir ? AttrDirectory : AttrArchive;
    if (where.ReadOnly) attributes |= AttrReadOnly;
    return DosOk;
}

int DosMakeDir(const std::string& path) {
    DosLocation where;
    int error = LocatePath(path, false, where);
    if (error != DosOk) return error;
    if (!where.Device.empty() || where.Exists) return ErrAccessDenied;
    if (int refused = NameChangeRefused(where)) return refused;
    return mkdir(where.Host.c_str(), 0777) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int DosFindFirst(const std::string& pattern, std::uint8_t mask, DosSearch& search) {
    search = DosSearch{};
    std::size_t cut = pattern.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::string name;
    if (!PatternName(last, name)) return ErrPathNotFound;
    DosLocation where;
    // "*.GB" searches the current directory through ".", and "C:*.GB" becomes "C:.", that drive's
    // own current directory. "C:\GAMES\*.GB" leaves "C:\GAMES\", whose last backslash LocatePath
    // drops.
    int error = LocatePath(folder.empty() ? "." : folder.back() == ':' ? folder + "." : folder, true, where);
    if (error != DosOk || !where.Device.empty() || !where.IsDir)
        return error == ErrInvalidDrive ? error : ErrPathNotFound;

    std::string fcb = FcbForm(name);
    std::vector<std::string> names;
    if (DIR* d = opendir(where.Host.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Names that do not fit 8.3 or that read as a device are left out, since a program
            // could not open them by the name shown.
            if (n != "." && n != ".." && ValidDosName(n) && FcbMatches(fcb, FcbForm(n))) names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order. Names equal but for case fall back to byte order, which keeps
    // the result the same from run to run.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string ua = DosUpper(a), ub = DosUpper(b);
        return ua != ub ? ua < ub : a < b;
    });
    // A drive's root has no dot entries. Inserting ".." first and "." after it at the front puts
    // "." ahead, before the sorted names.
    if (!where.Parts.empty() && (mask & AttrDirectory))
        for (const char* dots : {"..", "."})
            if (FcbMatches(fcb, FcbForm(dots))) names.insert(names.begin(), dots);
    search.Pending = names;
    search.HostDir = where.Host;
    search.Mask = mask;
    return DosFindNext(search);
}

int DosFindNext(DosSearch& search) {
    // HostDir is all the search keeps of its place, so the drive, whose rules apply to each entry,
    // is worked out again on every call.
    int drive = DriveOfHost(search.HostDir);
    while (drive >= 0 && search.Next < search.Pending.size()) {
        const std::string& name = search.Pending[search.Next++];
        if (name == "." || name == "..") {
            search.Name = name;
            search.Attributes = AttrDirectory;
            search.Size = 0;
            return DosOk;
        }
        struct stat info;
        bool outsideLink = false;
        // Entries gone since the search began are passed over.
        if (!CheckHostEntry(drive, search.HostDir + "/" + name, info, outsideLink)) continue;
        // The mask decides about folders alone; files are returned whatever it holds.
        if (S_ISDIR(info.st_mode) && !(search.Mask & AttrDirectory)) continue;
        search.Name = name;
        search.Attributes = AttributesOf(drive, info, outsideLink);
        // DOS sizes have 32 bits, so a 5 GB file is shown as 4294967295 and not as the remainder
        // left by wrapping.
        search.Size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint32_t>(std::min<off_t>(info.st_size, 0xFFFFFFFF));
        return DosOk;
    }
    return ErrNoMoreFiles;
}
