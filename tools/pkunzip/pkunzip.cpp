// PKUNZIP stand-in: takes members out of a ZIP archive into the current
// directory. It never replaces a file that is already there and never
// writes anywhere but the current directory, whatever a member is called.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "names.h"

namespace {
enum Status {
    StatusOk = 0,
    StatusWarning = 1,      // a member was skipped: the file exists, or its name is unsafe
    StatusDamaged = 3,      // the archive or a member is damaged or cannot be read
    StatusNoArchive = 9,    // the archive was not found
    StatusNoMatch = 11,     // a requested member is not in the archive, or it is empty
    StatusBadUsage = 16,    // bad options, or a malformed CARTIX_DRIVES
    StatusWriteFailed = 50, // a file could not be written (disk full, read-only)
};

const char* const Usage =
    "Usage: pkunzip [--help] ARCHIVE[.ZIP] [MEMBER...]\n"
    "Extracts the named members (all when none is named; * and ? match) of\n"
    "ARCHIVE into the current directory. Names are matched without regard to\n"
    "case. An existing file is never replaced: it is skipped. Members in\n"
    "folders, with drive letters or with absolute names are refused.\n"
    "Exit status: 0 ok, 1 something skipped, 3 damaged archive or member,\n"
    "9 archive not found, 11 no matching member or an empty archive, 16 bad usage,\n"
    "50 write error.\n";

// How bad a status is, so that the worst one of a run is reported.
int Rank(int status) {
    switch (status) {
    case StatusOk: return 0;
    case StatusWarning: return 1;
    case StatusNoMatch: return 2;
    default: return 3;
    }
}

void Note(int& worst, int status) {
    if (Rank(status) > Rank(worst)) worst = status;
}

bool IsRegularFile(const std::string& host) {
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The archive a name gives: the name itself, or with ".ZIP" when it has
// no extension and the bare name is no file. Empty when neither is there.
std::string FindArchive(const std::string& name) {
    std::string host = HostPathOf(name);
    if (IsRegularFile(host)) return host;
    if (LastComponent(name).find('.') != std::string::npos) return "";
    for (const char* ext : {".ZIP", ".zip"}) {
        host = HostPathOf(name + ext);
        if (IsRegularFile(host)) return host;
    }
    return "";
}

bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

bool Matches(const std::string& pattern, const std::string& name) {
    if (HasWildcards(pattern)) return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    return SameLetters(pattern, name);
}

// Why a member may not be written into the current directory; empty when
// it may. Only a plain file name is taken: anything that could name a
// folder, a drive or a place above is refused rather than cut down, so two
// members can never land on one name by accident.
std::string UnsafeReason(zip_t* za, zip_uint64_t index, const std::string& name) {
    if (name.empty()) return "has no name";
    if (name.find_first_of("/\\") != std::string::npos) return "lies in a folder";
    if (name.find(':') != std::string::npos) return "names a drive";
    if (name == "." || name == "..") return "is no file name";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "holds control characters";
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        unsigned type = (attributes >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG) return "is no plain file";
    }
    return "";
}

bool Exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 || errno != ENOENT;
}

// Extracts one member; the status says how it went.
// `name` is the member's name as a host name (old names converted from
// code page 437); `raw` the bytes the archive holds, checked as well.
int ExtractMember(zip_t* za, zip_uint64_t index, const std::string& name, const std::string& raw) {
    std::string shown = PrintableName(name);
    std::string reason = UnsafeReason(za, index, raw);
    if (reason.empty()) reason = UnsafeReason(za, index, name);
    std::string target = reason.empty() ? HostPathOf(name) : "";
    if (reason.empty() && target.empty()) reason = "is no valid DOS name";
    if (!reason.empty()) {
        std::printf("Refusing: %s (%s)\n", shown.c_str(), reason.c_str());
        return StatusWarning;
    }
    if (Exists(target)) {
        std::printf("Skipping: %s (file exists)\n", shown.c_str());
        return StatusWarning;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    zip_file_t* member = zip_fopen_index(za, index, 0);
    if (zip_stat_index(za, index, 0, &st) != 0 || !member) {
        std::fprintf(stderr, "PKUNZIP: cannot extract %s: %s\n", shown.c_str(), zip_strerror(za));
        if (member) zip_fclose(member);
        return StatusDamaged;
    }
    TempFile temp;
    if (!CreateTempSibling(FolderOf(target), temp)) {
        std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
        zip_fclose(member);
        return StatusWriteFailed;
    }
    static std::vector<char> buffer(1 << 18);
    int status = StatusOk;
    while (status == StatusOk) {
        zip_int64_t n = zip_fread(member, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            std::fprintf(stderr, "PKUNZIP: %s is damaged: %s\n", shown.c_str(), zip_file_strerror(member));
            status = StatusDamaged;
        } else if (!WriteAll(temp.Fd, buffer.data(), static_cast<std::size_t>(n))) {
            std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
            status = StatusWriteFailed;
        }
    }
    zip_fclose(member);
    if (status == StatusOk) {
        fchmod(temp.Fd, NewFileMode());
        if (st.valid & ZIP_STAT_MTIME) {
            struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
            futimens(temp.Fd, times);
        }
        if (!CloseTemp(temp, false)) {
            std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
            status = StatusWriteFailed;
        }
    }
    if (status == StatusOk && !RenameInto(temp.Path, target, false)) {
        if (errno == EEXIST) {
            std::printf("Skipping: %s (file exists)\n", shown.c_str());
            status = StatusWarning;
        } else {
            std::fprintf(stderr, "PKUNZIP: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
            status = StatusWriteFailed;
        }
    }
    if (status != StatusOk) {
        DiscardTemp(temp);
        return status;
    }
    std::printf("  %s: %s\n", st.comp_method == ZIP_CM_STORE ? "Extracting" : "Inflating", shown.c_str());
    return StatusOk;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--help") {
        std::fputs(Usage, stdout);
        return StatusOk;
    }
    if (args.empty() || (args[0].size() > 1 && args[0][0] == '-')) {
        if (!args.empty()) std::fprintf(stderr, "PKUNZIP: unknown option %s\n", PrintableName(args[0]).c_str());
        std::fputs(Usage, stderr);
        return StatusBadUsage;
    }
    std::string message;
    if (!StartNameView(message)) {
        std::fprintf(stderr, "PKUNZIP: %s\n", message.c_str());
        return StatusBadUsage;
    }
    const std::string& name = args[0];
    std::vector<std::string> wanted(args.begin() + 1, args.end());
    std::string shownArchive = PrintableName(name);

    std::string archive = FindArchive(name);
    if (archive.empty()) {
        std::fprintf(stderr, "PKUNZIP: Archive not found: %s\n", shownArchive.c_str());
        return StatusNoArchive;
    }
    struct stat ast;
    if (stat(archive.c_str(), &ast) == 0 && ast.st_size == 0) {
        std::fprintf(stderr, "PKUNZIP: %s is empty, not a ZIP archive\n", shownArchive.c_str());
        return StatusDamaged;
    }
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::fprintf(stderr, "PKUNZIP: %s is not a usable ZIP archive: %s\n", shownArchive.c_str(),
                     zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return StatusDamaged;
    }
    if (OnReadOnlyDrive("")) {
        std::fprintf(stderr, "PKUNZIP: cannot extract here: the drive is read-only\n");
        zip_discard(za);
        return StatusWriteFailed;
    }

    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count <= 0) {
        std::fprintf(stderr, "PKUNZIP: No files found in %s: the archive is empty\n", shownArchive.c_str());
        zip_discard(za);
        return StatusNoMatch;
    }
    int worst = StatusOk;
    std::vector<bool> found(wanted.size(), false);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* guessed = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!guessed || !raw) continue;
        std::string member = guessed;
        bool take = wanted.empty();
        for (std::size_t w = 0; w < wanted.size(); ++w)
            if (Matches(wanted[w], member)) take = found[w] = true;
        if (!take) continue;
        Note(worst, ExtractMember(za, static_cast<zip_uint64_t>(i), member, raw));
    }
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        if (found[w]) continue;
        std::printf("PKUNZIP: Warning! file %s not found in %s\n", PrintableName(wanted[w]).c_str(),
                    shownArchive.c_str());
        Note(worst, StatusNoMatch);
    }
    zip_discard(za);
    return worst;
}
