// Names through the DOS view or as host paths; see names.h.
#include "names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "platform/dos.h"

namespace {
// StartNameView sets this once; the functions below read it to choose between the DOS calls and
// the host's own. Until then it is false, and names are taken as host paths.
bool InDosView = false;

// The colon counts in the DOS view so that "C:GAME.ZIP" splits into "C:" and "GAME.ZIP". A '/'
// separates nothing there, nor a '\' outside it.
bool IsSeparator(char c) { return InDosView ? c == '\\' || c == ':' : c == '/'; }

// The leading part of a name up to and including its last separator.
std::string FolderPart(const std::string& name) {
    // Stops just after the last separator: "A:\X\B.ZIP" gives "A:\X\", and a name without one
    // gives "". Folder part and last component therefore always join up to the name again.
    std::size_t i = name.size();
    while (i > 0 && !IsSeparator(name[i - 1])) --i;
    return name.substr(0, i);
}

std::vector<FoundFile> FindDosMatches(const std::string& pattern) {
    std::vector<FoundFile> found;
    std::string folder = FolderPart(pattern);
    DosSearch search;
    // Normal files only: folders never match a wildcard, as with PKZIP on DOS.
    const std::uint8_t mask = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
    // The search state passes from one call to the next in `search`. Any result but DosOk ends the
    // loop, so an error yields the matches found up to then.
    for (int r = DosFindFirst(pattern, mask, search); r == DosOk; r = DosFindNext(search)) {
        std::string host = DosHostPath(folder + search.Name);
        // The DOS name keeps the folder as it was typed, so that EraseFile can go back through the
        // DOS view. A match without a host path is left out.
        if (!host.empty()) found.push_back({host, search.Name, false, folder + search.Name});
    }
    return found;
}

std::vector<FoundFile> FindHostMatches(const std::string& pattern) {
    std::vector<FoundFile> found;
    std::string folder = FolderPart(pattern);
    std::string wanted = pattern.substr(folder.size());
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return found;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // FNM_PERIOD keeps "*" from matching names with a leading dot, "." and ".." among them;
        // FNM_CASEFOLD lets "*.TXT" find "readme.txt".
        if (fnmatch(wanted.c_str(), name.c_str(), FNM_PERIOD | FNM_CASEFOLD) != 0) continue;
        struct stat st;
        if (stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back({folder + name, name, false, ""});
    }
    closedir(dir);
    // readdir promises no order, so sorting makes it repeatable. The comparison is by bytes:
    // "Z.TXT" comes before "a.txt".
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.Name < b.Name; });
    return found;
}
}  // namespace

bool StartNameView(std::string& message) {
    const char* drives = std::getenv("CARTIX_DRIVES");
    if (!drives || !*drives) return true;
    char cwd[4096];
    // Taken before DosStartUp, as the view is chosen from the directory the user started in and
    // that directory may have to be restored. An empty string marks a failure: the view then stays
    // off and no return is tried.
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    if (!DosStartUp(message)) return false;
    // A working directory outside every drive is the user's own: the tool
    // then works there as a host tool would, not on some drive's root.
    InDosView = cwd[0] && !DosPathOfHost(cwd).empty();
    if (!InDosView && cwd[0] && chdir(cwd) != 0) {
        message = "cannot return to the working directory";
        return false;
    }
    return true;
}

bool UsingDosView() { return InDosView; }

std::string HostPathOf(const std::string& name) {
    if (name.empty()) return "";
    return InDosView ? DosHostPath(name) : name;
}

std::string LastComponent(const std::string& name) { return name.substr(FolderPart(name).size()); }

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::vector<FoundFile> FindFiles(const std::string& pattern) {
    // Only the last component is searched for wildcards; a '*' in the folder part is taken
    // literally.
    if (HasWildcards(LastComponent(pattern))) return InDosView ? FindDosMatches(pattern) : FindHostMatches(pattern);
    std::string host = HostPathOf(pattern);
    struct stat st;
    if (host.empty() || stat(host.c_str(), &st) != 0) return {};
    // The name comes from the host path, not from the pattern, so the spelling is the one on disk
    // where the DOS view matched without regard to case.
    std::string name = host.substr(host.find_last_of('/') == std::string::npos ? 0 : host.find_last_of('/') + 1);
    return {{host, name, S_ISDIR(st.st_mode), InDosView ? pattern : ""}};
}

bool OnReadOnlyDrive(const std::string& name) { return InDosView && DosIsCdromDrive(DosDriveOfPath(name)); }

bool FolderTakesChanges(const std::string& name) {
    if (!InDosView) return true;
    if (OnReadOnlyDrive(name)) return false;
    std::string folder = FolderPart(name);
    std::uint8_t attributes = 0;
    // An empty folder part stands for the current folder. A failed lookup counts as "takes no
    // changes", whereas in IsReadOnlyFile it counts as "not read-only".
    return DosGetAttributes(folder.empty() ? "." : folder, attributes) == DosOk && !(attributes & AttrReadOnly);
}

bool IsReadOnlyFile(const std::string& name) {
    if (!InDosView) return false;
    std::uint8_t attributes = 0;
    return DosGetAttributes(name, attributes) == DosOk && (attributes & AttrReadOnly);
}

bool EraseFile(const FoundFile& file, std::string& reason) {
    // An empty DosName marks a file found by its host path, which is unlinked directly.
    if (!InDosView || file.DosName.empty()) {
        if (unlink(file.HostPath.c_str()) == 0) return true;
        reason = std::strerror(errno);
        return false;
    }
    int error = DosErase(file.DosName);
    if (error == DosOk) return true;
    reason = error == ErrAccessDenied ? "access denied" : "DOS error " + std::to_string(error);
    return false;
}
