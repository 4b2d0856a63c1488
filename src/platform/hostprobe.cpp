// Looking at the host for the set-up check: the terminal through its size
// and the terminal database, and libmgba where the dynamic linker looks. Nothing here writes, creates or takes anything.
#include "platform/hostprobe.h"

#include <curses.h>
#include <dirent.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// Last: the terminal database header defines a macro for every capability name.
#include <term.h>

#include "platform/dosview.h"

namespace {

bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "libmgba.so." followed by a version (digits and dots) up to its end.
bool IsMgbaLibraryName(std::string_view name) {
    constexpr std::string_view stem = "libmgba.so.";
    if (name.substr(0, stem.size()) != stem || name.size() == stem.size()) return false;
    return name.substr(stem.size()).find_first_not_of("0123456789.") == std::string_view::npos;
}

std::string MgbaLibraryIn(const std::string& folder) {
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (IsMgbaLibraryName(e->d_name) && IsFile(folder + "/" + e->d_name)) {
                found = folder + "/" + e->d_name;
                break;
            }
        closedir(d);
    }
    return found;
}

// The linker's cache holds every library path it knows as text between
// zero bytes, whatever the layout version around them.
std::string MgbaLibraryInCache() {
    FILE* f = std::fopen("/etc/ld.so.cache", "rb");
    if (!f) return "";
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    for (std::size_t at = bytes.find("/libmgba.so."); at != std::string::npos;
         at = bytes.find("/libmgba.so.", at + 1)) {
        std::size_t start = bytes.rfind('\0', at);
        start = start == std::string::npos ? 0 : start + 1;
        std::size_t end = bytes.find('\0', at);
        std::string path = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!path.empty() && path[0] == '/' && IsMgbaLibraryName(path.substr(path.rfind('/') + 1)) && IsFile(path))
            return path;
    }
    return "";
}

}  // namespace

TerminalFacts ProbeTerminal() {
    TerminalFacts facts;
    facts.Present = isatty(1) == 1;
    const char* type = std::getenv("TERM");
    facts.Type = type ? type : "";
    if (!facts.Present) return facts;
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0) {
        facts.Columns = size.ws_col;
        facts.Rows = size.ws_row;
    }
    // The database entry is read into a terminal record of our own and
    // dropped again; the terminal itself is not touched.
    int error = 0;
    if (!facts.Type.empty() && setupterm(facts.Type.c_str(), 1, &error) == OK) {
        facts.TypeKnown = true;
        char* move = tigetstr(const_cast<char*>("cup"));
        facts.Addressable = move != nullptr && move != reinterpret_cast<char*>(-1);
        facts.Colours = std::max(0, tigetnum(const_cast<char*>("colors")));
        facts.ColourPairs = std::max(0, tigetnum(const_cast<char*>("pairs")));
        if (facts.Columns == 0) facts.Columns = std::max(0, tigetnum(const_cast<char*>("cols")));
        if (facts.Rows == 0) facts.Rows = std::max(0, tigetnum(const_cast<char*>("lines")));
        del_curterm(set_curterm(nullptr));
    }
    return facts;
}

std::string HostFileNameBehind(const std::string& host) {
    std::string real = host.empty() ? "" : RealPathOf(host);
    return real.empty() ? "" : real.substr(real.rfind('/') + 1);
}

std::string FindMgbaLibrary() {
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    for (std::string_view folder : SplitAt(libraryPath ? libraryPath : "", ':'))
        if (!folder.empty())
            if (std::string found = MgbaLibraryIn(std::string(folder)); !found.empty()) return found;
    if (std::string found = MgbaLibraryInCache(); !found.empty()) return found;
    for (const char* folder : {"/lib", "/usr/lib", "/usr/local/lib"})
        if (std::string found = MgbaLibraryIn(std::string(folder)); !found.empty()) return found;
    return "";
}
