// Scratch folders and host file helpers for the fuzz targets.
#include "support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos.h"

namespace {
// Filled by ScratchFolder and walked by RemoveScratch at exit. It is constructed before that
// handler is registered, so the handler runs before it is destroyed.
std::vector<std::string> Scratch;

void RemoveScratch() {
    for (const std::string& path : Scratch) RemoveTree(path);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

std::string ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so afterwards
    // pattern holds the real path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cartix-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    if (Scratch.empty()) std::atexit(RemoveScratch);
    Scratch.push_back(pattern);
    return pattern;
}

void MakeFolder(const std::string& path) { mkdir(path.c_str(), 0755); }

void RemoveTree(const std::string& path) {
    // Folders a run left read-only are made writable first, so they go too.
    nftw(
        path.c_str(),
        [](const char* p, const struct stat* st, int type, struct FTW*) {
            // This walk meets a folder before its contents. FTW_PHYS keeps both walks from
            // following links out of the tree.
            if (type == FTW_D) chmod(p, st->st_mode | S_IRWXU);
            return 0;
        },
        16, FTW_PHYS);
    // FTW_DEPTH gives contents before their folder, since remove refuses a folder that is not
    // empty. A failed remove returns nonzero, which ends the walk.
    nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void EmptyFolder(const std::string& path) {
    RemoveTree(path);
    MakeFolder(path);
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(out.good(), "cannot write " + path);
}

bool ReadHostFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    // On failure bytes keeps its old value; an empty file succeeds and gives an empty string.
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

std::vector<std::string> ListTree(const std::string& path) {
    // nftw hands its callback no context, so these statics carry it; each call sets them afresh.
    static std::vector<std::string>* listing;
    static std::size_t prefix;
    std::vector<std::string> found;
    listing = &found;
    // One more for the slash: below "/tmp/a" the prefix is 7, and "/tmp/a/b" is listed as "b". The
    // path must not end in a slash.
    prefix = path.size() + 1;
    nftw(
        path.c_str(),
        [](const char* p, const struct stat* st, int type, struct FTW* at) {
            // The root is shorter than the prefix, so substr would throw on it.
            if (at->level == 0) return 0;
            char kind = type == FTW_D || type == FTW_DNR ? 'd'
                : type == FTW_SL || type == FTW_SLN      ? 'l'
                : S_ISREG(st->st_mode)                   ? 'f'
                                                         : 'o';
            listing->push_back(std::string(1, kind) + " " + std::string(p).substr(prefix));
            return 0;
        },
        16, FTW_PHYS);
    std::sort(found.begin(), found.end());
    return found;
}

void QuietStandardOutput() {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        // Only descriptor 1 is redirected; Require still reports on standard error.
        dup2(null, 1);
        close(null);
    }
}

void Require(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what.c_str());
    std::abort();
}

std::string StartScratchDrive() {
    std::string drive = ScratchFolder() + "/C";
    MakeFolder(drive);
    setenv("CARTIX_DRIVES", ("C=" + drive).c_str(), 1);
    std::string message;
    // Require takes message by reference, so it sees the text as it stands after DosStartUp.
    Require(DosStartUp(message), message);
    return drive;
}

std::string StartHeadlessScratchDrive() {
    setenv("CARTIX_CONSOLE", "headless", 1);
    for (const char* name : {"CARTIX_KEYS_FILE", "CARTIX_SCREEN", "CARTIX_SCREEN_LOG"}) unsetenv(name);
    return StartScratchDrive();
}
