// PKZIP stand-in: adds files to a ZIP archive or replaces them there, and
// with -m moves them in. The old archive is never changed in place: the new
// one is written beside it, made durable and renamed over it, and only then
// are moved files deleted, so a crash at any moment loses nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "files.h"
#include "names.h"

namespace {
enum Status {
    StatusOk = 0,
    StatusWarning = 1,  // a moved file could not be deleted
    StatusBadArchive = 2,  // the existing archive is no usable ZIP archive
    StatusNothingToDo = 12,  // none of the named files could be added
    StatusWriteFailed = 14,  // the new archive could not be written (disk full, ...)
    StatusReadOnly = 15,  // the archive (or its drive) is read-only
    StatusBadUsage = 16,  // bad options, or a malformed CARTIX_DRIVES
    StatusReadFailed = 18,  // a file to add, or the archive, could not be read
};

const char* const Usage =
    "Usage: pkzip [--help|--version] [-a|-m] [-e{x|n|f|s|0}] ARCHIVE[.ZIP] FILE...\n"
    "Adds each FILE (* and ? match) to ARCHIVE, replacing a member of the same\n"
    "name (case aside); the archive is created when missing.\n"
    "  -a  add (the default)       -m  move: delete each file once it is stored\n"
    "  -ex maximum compression     -en normal (the default)   -ef fast\n"
    "  -es super fast              -e0 no compression\n"
    "Options may be combined, as in -mex.\n"
    "Exit status: 0 ok, 1 a moved file was kept, 2 bad archive, 12 nothing to do,\n"
    "14 write error, 15 archive read-only, 16 bad usage, 18 read error.\n";

struct Options {
    bool Move = false;
    zip_int32_t Method = ZIP_CM_DEFLATE;
    zip_uint32_t Level = 6;
};

// One option word such as "-mex"; false when it holds something unknown.
bool ParseOption(const std::string& word, Options& options) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        if (c == 'a') {
            options.Move = false;
        } else if (c == 'm') {
            options.Move = true;
        } else if (c == 'e' && i + 1 < word.size()) {
            char e = static_cast<char>(std::tolower(static_cast<unsigned char>(word[++i])));
            options.Method = e == '0' ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            if (e == 'x') options.Level = 9;
            else if (e == 'n') options.Level = 6;
            else if (e == 'f') options.Level = 3;
            else if (e == 's') options.Level = 1;
            else if (e != '0') return false;
        } else {
            return false;
        }
    }
    return word.size() > 1;
}

// The archive a name gives: with no extension an existing X.ZIP is taken,
// else X.ZIP is created under the name as written.
std::string ArchiveName(const std::string& name) {
    if (LastComponent(name).find('.') != std::string::npos) return name;
    for (const char* ext : {".ZIP", ".zip"}) {
        struct stat st;
        std::string host = HostPathOf(name + ext);
        if (!host.empty() && stat(host.c_str(), &st) == 0) return name + ext;
    }
    return name + ".ZIP";
}

struct Loose {
    FoundFile Found;
    struct stat Before;
    bool Replaced = false;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Unchanged(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
        a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SameLetters(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The archive as libzip sees it: read from the old file in pieces (so
// memory never grows with the archive), written to a locked temporary
// sibling that on commit is synced, renamed over the old file and made
// durable with its folder. Which side failed is kept, for the status.
struct ArchiveFile {
    std::string Host, Folder;
    unsigned Mode = 0;
    bool Exists = false;
    int In = -1;
    std::uint64_t Size = 0, Position = 0;
    TempFile Out;
    // libzip moves data in pieces of a few KiB; these buffers turn that into
    // few large reads and writes.
    std::vector<char> ReadBuffer, WriteBuffer;
    std::uint64_t ReadStart = 0;
    zip_error_t Error;
    bool ReadFailed = false;  // the old archive could not be read (errno kept)
    bool WriteFailed = false;  // the new one could not be written
    int Errno = 0;
};

zip_int64_t Fail(ArchiveFile& f, int code, bool writing) {
    f.Errno = errno;
    (writing ? f.WriteFailed : f.ReadFailed) = true;
    zip_error_set(&f.Error, code, f.Errno);
    return -1;
}

constexpr std::size_t IoChunk = 1u << 20;

bool FlushWrites(ArchiveFile& f) {
    bool ok = WriteAll(f.Out.Fd, f.WriteBuffer.data(), f.WriteBuffer.size());
    f.WriteBuffer.clear();
    return ok;
}

zip_int64_t ArchiveCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    ArchiveFile& f = *static_cast<ArchiveFile*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            f.Position = 0;
            if (!f.Exists) return 0;  // a new archive: nothing to read
            f.In = open(f.Host.c_str(), O_RDONLY | O_CLOEXEC);
            if (f.In < 0) return Fail(f, ZIP_ER_OPEN, false);
            return 0;
        case ZIP_SOURCE_READ: {
            if (f.Position >= f.Size) return 0;
            if (f.Position < f.ReadStart || f.Position >= f.ReadStart + f.ReadBuffer.size()) {
                f.ReadBuffer.resize(IoChunk);
                ssize_t n;
                do n = pread(f.In, f.ReadBuffer.data(), IoChunk, static_cast<off_t>(f.Position));
                while (n < 0 && errno == EINTR);
                if (n <= 0) {
                    f.ReadBuffer.clear();
                    if (n == 0) return 0;
                    return Fail(f, ZIP_ER_READ, false);
                }
                f.ReadBuffer.resize(static_cast<std::size_t>(n));
                f.ReadStart = f.Position;
            }
            std::size_t at = static_cast<std::size_t>(f.Position - f.ReadStart);
            std::size_t n = std::min<std::size_t>(len, f.ReadBuffer.size() - at);
            std::memcpy(data, f.ReadBuffer.data() + at, n);
            f.Position += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            if (f.In >= 0) close(f.In);
            f.In = -1;
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &f.Error);
            if (!st) return -1;
            zip_stat_init(st);
            st->size = f.Size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof *st;
        }
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to = zip_source_seek_compute_offset(f.Position, f.Size, data, len, &f.Error);
            if (to < 0) return -1;
            f.Position = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(f.Position);
        case ZIP_SOURCE_BEGIN_WRITE:
            if (!CreateTempSibling(f.Folder, f.Out)) return Fail(f, ZIP_ER_TMPOPEN, true);
            return 0;
        case ZIP_SOURCE_WRITE: {
            const char* bytes = static_cast<const char*>(data);
            f.WriteBuffer.insert(f.WriteBuffer.end(), bytes, bytes + len);
            if (f.WriteBuffer.size() >= IoChunk && !FlushWrites(f)) return Fail(f, ZIP_ER_WRITE, true);
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &f.Error);
            if (!args) return -1;
            if (!FlushWrites(f)) return Fail(f, ZIP_ER_WRITE, true);
            if (lseek(f.Out.Fd, args->offset, args->whence) < 0) return Fail(f, ZIP_ER_SEEK, true);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            off_t at = lseek(f.Out.Fd, 0, SEEK_CUR);
            if (at < 0) return Fail(f, ZIP_ER_TELL, true);
            return at + static_cast<off_t>(f.WriteBuffer.size());
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            if (!FlushWrites(f)) return Fail(f, ZIP_ER_WRITE, true);
            if (fchmod(f.Out.Fd, f.Mode) != 0 || !FinishTemp(f.Out, f.Host, true, true))
                return Fail(f, ZIP_ER_WRITE, true);
            if (!SyncFolder(f.Folder)) return Fail(f, ZIP_ER_WRITE, true);
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            f.WriteBuffer.clear();
            DiscardTemp(f.Out);
            return 0;
        case ZIP_SOURCE_REMOVE:
            // Only an archive left with no members is removed; pkzip always adds one.
            zip_error_set(&f.Error, ZIP_ER_INTERNAL, 0);
            return -1;
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&f.Error, data, len);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                                  ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                                                  ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        default: zip_error_set(&f.Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// What is wrong with an archive libzip refused, in words; empty when the
// error is no damage of the archive.
std::string DamageOf(int code) {
    switch (code) {
        case ZIP_ER_NOZIP: return "it is no ZIP archive, or a member's local header is missing";
        case ZIP_ER_INCONS: return "its directory disagrees with its members";
        case ZIP_ER_SEEK:
        case ZIP_ER_EOF: return "a member lies beyond its end";
        case ZIP_ER_CRC: return "a member fails its CRC check";
        case ZIP_ER_MULTIDISK: return "it spans several disks";
        case ZIP_ER_COMPNOTSUPP: return "a member's compression method is not supported";
        default: return "";
    }
}

// The status and message for a failure of the archive's side: a read that
// failed outright is a read error, damage is a bad archive, the rest is a
// failure to write the new archive.
int ArchiveFailure(const ArchiveFile& f, int code, const char* libzipText, const std::string& shown) {
    std::string damage = DamageOf(code);
    if (f.WriteFailed) {
        std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(f.Errno));
        return StatusWriteFailed;
    }
    if (f.ReadFailed) {
        std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", shown.c_str(), std::strerror(f.Errno));
        return StatusReadFailed;
    }
    if (damage.empty()) {
        std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", shown.c_str(), libzipText);
        return StatusWriteFailed;
    }
    std::fprintf(stderr, "PKZIP: %s is damaged: %s; it is left as it was\n", shown.c_str(), damage.c_str());
    return StatusBadArchive;
}

// Puts the files into the archive `host` (created when `exists` is false)
// and replaces it durably. Returns a status.
int UpdateArchive(const std::string& host, bool exists, unsigned mode, std::vector<Loose>& files,
                  const Options& options, const std::string& shownArchive) {
    ArchiveFile f;
    f.Host = host;
    f.Folder = FolderOf(host);
    f.Mode = mode;
    f.Exists = exists;
    zip_error_init(&f.Error);
    struct stat st;
    if (exists) {
        if (stat(host.c_str(), &st) != 0) {
            std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", shownArchive.c_str(), std::strerror(errno));
            return StatusReadFailed;
        }
        f.Size = static_cast<std::uint64_t>(st.st_size);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(ArchiveCallback, &f, &error);
    // Every member's local header is checked against its directory entry
    // first: a rewrite takes the directory's values, so an archive where
    // they disagree would come out with a readable member damaged.
    zip_t* za = source ? zip_open_from_source(source, ZIP_CHECKCONS | (exists ? 0 : ZIP_TRUNCATE), &error) : nullptr;
    if (!za) {
        int status = ArchiveFailure(f, zip_error_code_zip(&error), zip_error_strerror(&error), shownArchive);
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        zip_error_fini(&f.Error);
        return status;
    }
    zip_error_fini(&error);
    for (Loose& file : files) {
        zip_source_t* content = zip_source_file(za, file.Found.HostPath.c_str(), 0, -1);
        zip_int64_t index = content ? zip_name_locate(za, file.Found.Name.c_str(), ZIP_FL_NOCASE) : -1;
        file.Replaced = index >= 0;
        bool ok = content != nullptr;
        if (ok && file.Replaced) ok = zip_file_replace(za, static_cast<zip_uint64_t>(index), content, 0) == 0;
        else if (ok) ok = (index = zip_file_add(za, file.Found.Name.c_str(), content, ZIP_FL_ENC_GUESS)) >= 0;
        // From here on the archive owns the content.
        if (!ok && content) zip_source_free(content);
        const char* old = ok ? zip_get_name(za, static_cast<zip_uint64_t>(index), 0) : nullptr;
        if (ok && old && file.Found.Name != old)
            ok = zip_file_rename(za, static_cast<zip_uint64_t>(index), file.Found.Name.c_str(), ZIP_FL_ENC_GUESS) == 0;
        if (ok) ok = zip_set_file_compression(za, static_cast<zip_uint64_t>(index), options.Method, options.Level) == 0;
        if (!ok) {
            std::fprintf(stderr, "PKZIP: cannot add %s: %s\n", PrintableName(file.Found.Name).c_str(),
                         zip_strerror(za));
            zip_discard(za);
            zip_error_fini(&f.Error);
            return StatusWriteFailed;
        }
    }
    int status = StatusOk;
    if (zip_close(za) != 0) {
        zip_error_t* failed = zip_get_error(za);
        int code = zip_error_code_zip(failed);
        if (f.ReadFailed || f.WriteFailed || (code != ZIP_ER_READ && code != ZIP_ER_OPEN)) {
            status = ArchiveFailure(f, code, zip_error_strerror(failed), shownArchive);
        } else {
            // A file being added could not be read.
            std::fprintf(stderr, "PKZIP: cannot read a file to add: %s\n", zip_error_strerror(failed));
            status = StatusReadFailed;
        }
        zip_discard(za);
    }
    if (f.Out.Fd >= 0 || !f.Out.Path.empty()) DiscardTemp(f.Out);
    zip_error_fini(&f.Error);
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--help") {
        std::fputs(Usage, stdout);
        return StatusOk;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("%s %s\n", "pkzip", CARTIX_VERSION);
        return StatusOk;
    }
    Options options;
    std::size_t next = 0;
    for (; next < args.size() && args[next].size() > 1 && args[next][0] == '-'; ++next) {
        if (!ParseOption(args[next], options)) {
            std::fprintf(stderr, "PKZIP: unknown option %s\n", PrintableName(args[next]).c_str());
            std::fputs(Usage, stderr);
            return StatusBadUsage;
        }
    }
    if (args.size() < next + 2) {
        std::fputs(Usage, stderr);
        return StatusBadUsage;
    }
    std::string message;
    if (!StartNameView(message)) {
        std::fprintf(stderr, "PKZIP: %s\n", message.c_str());
        return StatusBadUsage;
    }

    std::string archiveName = ArchiveName(args[next]);
    std::string shownArchive = PrintableName(archiveName);
    std::string archive = HostPathOf(archiveName);
    if (archive.empty()) {
        std::fprintf(stderr, "PKZIP: cannot make an archive named %s\n", shownArchive.c_str());
        return StatusBadUsage;
    }
    struct stat ast;
    bool exists = stat(archive.c_str(), &ast) == 0;
    if (exists && !S_ISREG(ast.st_mode)) {
        std::fprintf(stderr, "PKZIP: %s is no ZIP archive\n", shownArchive.c_str());
        return StatusBadArchive;
    }

    // The files to add, in the order named; each name once.
    std::vector<Loose> files;
    int worst = StatusOk;
    for (std::size_t a = next + 1; a < args.size(); ++a) {
        std::vector<FoundFile> found = FindFiles(args[a]);
        if (found.empty()) std::printf("PKZIP: File not found: %s\n", PrintableName(args[a]).c_str());
        for (const FoundFile& f : found) {
            std::string shown = PrintableName(f.Name);
            Loose file{f, {}, false};
            if (f.IsDirectory) {
                std::printf("PKZIP: Skipping %s: it is a folder\n", shown.c_str());
                continue;
            }
            if (stat(f.HostPath.c_str(), &file.Before) != 0 || access(f.HostPath.c_str(), R_OK) != 0) {
                std::printf("PKZIP: cannot read %s: %s\n", shown.c_str(), std::strerror(errno));
                worst = StatusReadFailed;
                continue;
            }
            if (!S_ISREG(file.Before.st_mode)) {
                std::printf("PKZIP: Skipping %s: it is no plain file\n", shown.c_str());
                continue;
            }
            if (exists && SameFile(file.Before, ast)) {
                std::printf("PKZIP: Skipping %s: it is the archive itself\n", shown.c_str());
                continue;
            }
            bool duplicate = false;
            for (const Loose& other : files) {
                if (!SameLetters(other.Found.Name, f.Name)) continue;
                duplicate = true;
                if (!SameFile(other.Before, file.Before))
                    std::printf("PKZIP: Skipping %s: another file of that name is added\n", shown.c_str());
            }
            if (!duplicate) files.push_back(file);
        }
    }
    if (files.empty()) {
        std::printf("PKZIP: Nothing to do!\n");
        return worst == StatusOk ? StatusNothingToDo : worst;
    }
    if ((exists && (!(ast.st_mode & S_IWUSR) || IsReadOnlyFile(archiveName))) || OnReadOnlyDrive(archiveName)) {
        std::fprintf(stderr, "PKZIP: %s is read-only\n", shownArchive.c_str());
        return StatusReadOnly;
    }
    if (!FolderTakesChanges(archiveName)) {
        std::fprintf(stderr, "PKZIP: cannot write %s: its folder is read-only\n", shownArchive.c_str());
        return StatusReadOnly;
    }

    int status =
        UpdateArchive(archive, exists, exists ? ast.st_mode & 07777 : NewFileMode(), files, options, shownArchive);
    if (status != StatusOk) return status;

    for (const Loose& file : files) {
        std::string shown = PrintableName(file.Found.Name);
        std::printf("  %s: %s\n", file.Replaced ? "Updating" : "Adding", shown.c_str());
        if (!options.Move) continue;
        struct stat now;
        if (stat(file.Found.HostPath.c_str(), &now) != 0 || !Unchanged(now, file.Before)) {
            std::printf("PKZIP: %s changed while it was added; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (!(now.st_mode & S_IWUSR) || IsReadOnlyFile(file.Found.DosName)) {
            std::printf("PKZIP: %s is read-only; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (!FolderTakesChanges(file.Found.DosName)) {
            std::printf("PKZIP: cannot delete %s: its folder is read-only; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (std::string reason; !EraseFile(file.Found, reason)) {
            std::printf("PKZIP: cannot delete %s: %s; it is kept\n", shown.c_str(), reason.c_str());
            worst = StatusWarning;
        }
    }
    return worst;
}
