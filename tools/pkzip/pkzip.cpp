// PKZIP stand-in: adds files to a ZIP archive or replaces them there, and
// with -m moves them in. The old archive is never changed in place: the new
// one is written beside it, made durable and renamed over it, and only then
// are moved files deleted, so a crash at any moment loses nothing.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "names.h"

namespace {
enum Status {
    StatusOk = 0,
    StatusWarning = 1,       // a moved file could not be deleted
    StatusBadArchive = 2,    // the existing archive is no usable ZIP archive
    StatusNothingToDo = 12,  // none of the named files could be added
    StatusWriteFailed = 14,  // the new archive could not be written (disk full, ...)
    StatusReadOnly = 15,     // the archive (or its drive) is read-only
    StatusBadUsage = 16,     // bad options, or a malformed CARTIX_DRIVES
    StatusReadFailed = 18,   // a file to add, or the archive, could not be read
};

const char* const Usage =
    "Usage: pkzip [--help] [-a|-m] [-e{x|n|f|s|0}] ARCHIVE[.ZIP] FILE...\n"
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
    std::string HostPath, Name;
    struct stat Before;
    bool OnCdrom = false;
    bool Replaced = false;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Unchanged(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SameLetters(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool ReadWhole(const std::string& host, std::string& data) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    data = s.str();
    return !in.bad() && in.is_open();
}

// Puts the files into the archive's bytes `data` (empty for a new archive)
// and leaves the new archive's bytes in `result`. Returns a status.
int BuildArchive(const std::string& data, std::vector<Loose>& files, const Options& options,
                 const std::string& shownArchive, std::string& result) {
    zip_error_t error;
    zip_error_init(&error);
    // libzip owns the copy it is given: it may free the first buffer once
    // it has written the new archive.
    void* copy = data.empty() ? nullptr : std::malloc(data.size());
    if (copy) std::memcpy(copy, data.data(), data.size());
    else if (!data.empty()) zip_error_set(&error, ZIP_ER_MEMORY, 0);
    zip_source_t* source = data.empty() || copy ? zip_source_buffer_create(copy, data.size(), 1, &error) : nullptr;
    zip_t* za = source ? zip_open_from_source(source, ZIP_CREATE, &error) : nullptr;
    if (!za) {
        std::fprintf(stderr, "PKZIP: %s is not a usable ZIP archive: %s\n", shownArchive.c_str(),
                     zip_error_strerror(&error));
        if (source) zip_source_free(source);
        else std::free(copy);
        zip_error_fini(&error);
        return StatusBadArchive;
    }
    zip_error_fini(&error);
    zip_source_keep(source);
    for (Loose& file : files) {
        zip_source_t* content = zip_source_file(za, file.HostPath.c_str(), 0, -1);
        zip_int64_t index = content ? zip_name_locate(za, file.Name.c_str(), ZIP_FL_NOCASE) : -1;
        file.Replaced = index >= 0;
        bool ok = content != nullptr;
        if (ok && file.Replaced) ok = zip_file_replace(za, static_cast<zip_uint64_t>(index), content, 0) == 0;
        else if (ok) ok = (index = zip_file_add(za, file.Name.c_str(), content, ZIP_FL_ENC_GUESS)) >= 0;
        // From here on the archive owns the content.
        if (!ok && content) zip_source_free(content);
        const char* old = ok ? zip_get_name(za, static_cast<zip_uint64_t>(index), 0) : nullptr;
        if (ok && old && file.Name != old)
            ok = zip_file_rename(za, static_cast<zip_uint64_t>(index), file.Name.c_str(), ZIP_FL_ENC_GUESS) == 0;
        if (ok) ok = zip_set_file_compression(za, static_cast<zip_uint64_t>(index), options.Method, options.Level) == 0;
        if (!ok) {
            std::fprintf(stderr, "PKZIP: cannot add %s: %s\n", PrintableName(file.Name).c_str(), zip_strerror(za));
            zip_discard(za);
            zip_source_free(source);
            return StatusWriteFailed;
        }
    }
    if (zip_close(za) != 0) {
        int code = zip_error_code_zip(zip_get_error(za));
        std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", shownArchive.c_str(), zip_strerror(za));
        zip_discard(za);
        zip_source_free(source);
        return code == ZIP_ER_READ || code == ZIP_ER_OPEN ? StatusReadFailed : StatusWriteFailed;
    }
    result.clear();
    bool opened = zip_source_open(source) == 0, ok = opened;
    char buffer[1 << 16];
    for (zip_int64_t n; ok && (n = zip_source_read(source, buffer, sizeof buffer)) != 0;) {
        if (n < 0) ok = false;
        else result.append(buffer, static_cast<std::size_t>(n));
    }
    if (opened) zip_source_close(source);
    zip_source_free(source);
    if (!ok) {
        std::fprintf(stderr, "PKZIP: cannot write %s\n", shownArchive.c_str());
        return StatusWriteFailed;
    }
    return StatusOk;
}

// Replaces (or creates) the archive with `bytes`, durably: a temporary
// sibling is written and synced, renamed over the archive, and the folder
// synced. Returns a status.
int WriteArchive(const std::string& host, const std::string& bytes, unsigned mode, const std::string& shown) {
    TempFile temp;
    std::string folder = FolderOf(host);
    bool ok = CreateTempSibling(folder, temp);
    if (ok) ok = WriteAll(temp.Fd, bytes.data(), bytes.size()) && fchmod(temp.Fd, mode) == 0 && CloseTemp(temp, true);
    if (ok) ok = RenameInto(temp.Path, host, true);
    if (!ok) {
        std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
        DiscardTemp(temp);
        return StatusWriteFailed;
    }
    if (!SyncFolder(folder)) {
        std::fprintf(stderr, "PKZIP: cannot make %s durable: %s\n", shown.c_str(), std::strerror(errno));
        return StatusWriteFailed;
    }
    return StatusOk;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--help") {
        std::fputs(Usage, stdout);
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
            Loose file{f.HostPath, f.Name, {}, OnReadOnlyDrive(args[a]), false};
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
                if (!SameLetters(other.Name, f.Name)) continue;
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
    if ((exists && !(ast.st_mode & S_IWUSR)) || OnReadOnlyDrive(archiveName)) {
        std::fprintf(stderr, "PKZIP: %s is read-only\n", shownArchive.c_str());
        return StatusReadOnly;
    }

    std::string data;
    if (exists && !ReadWhole(archive, data)) {
        std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", shownArchive.c_str(), std::strerror(errno));
        return StatusReadFailed;
    }
    std::string result;
    int status = BuildArchive(data, files, options, shownArchive, result);
    if (status == StatusOk)
        status = WriteArchive(archive, result, exists ? ast.st_mode & 07777 : NewFileMode(), shownArchive);
    if (status != StatusOk) return status;

    for (const Loose& file : files) {
        std::string shown = PrintableName(file.Name);
        std::printf("  %s: %s\n", file.Replaced ? "Updating" : "Adding", shown.c_str());
        if (!options.Move) continue;
        struct stat now;
        if (stat(file.HostPath.c_str(), &now) != 0 || !Unchanged(now, file.Before)) {
            std::printf("PKZIP: %s changed while it was added; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (!(now.st_mode & S_IWUSR) || file.OnCdrom) {
            std::printf("PKZIP: %s is read-only; it is kept\n", shown.c_str());
            worst = StatusWarning;
        } else if (unlink(file.HostPath.c_str()) != 0) {
            std::printf("PKZIP: cannot delete %s: %s\n", shown.c_str(), std::strerror(errno));
            worst = StatusWarning;
        }
    }
    return worst;
}
