// The runs' private folders, their notes and locks, and the sweep of the
// folders that killed runs left; see runs.h.
//
// The folder is per user and lasts (the state folder, not /tmp, which
// another user could take the name in first, nor the runtime folder, which
// goes at logout), so a save left by a killed run waits there for the next
// run. Each run folder's note is its lock; the runs' folder itself is
// locked while a sweep looks at it and while a run makes its folder, so no
// sweep takes a folder that is being made.
#include "runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "files.h"
#include "saves.h"
#include "wholefiles.h"

namespace {

const char* const NoteName = "note";
const char* const NoteHeading = "emulator-mgba run";
int RunLock = -1;  // this run's note, held

// A path on one line of the note: '%' and line breaks written as %25, %0A.
std::string Escaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%') out += "%25";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && text.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else if (text[i] == '%' && text.compare(i, 3, "%0A") == 0) {
            out += '\n';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string NoteText(const RunNote& note) {
    std::string text = std::string(NoteHeading) + "\nimage " + Escaped(note.Image) + "\n";
    if (!note.Save.empty()) text += "save " + Escaped(note.Save) + "\n";
    if (note.Started) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", note.StartCrc);
        text += "started " + std::to_string(note.StartSize) + " " + crc + "\n";
    }
    return text;
}

bool ParseNote(const std::string& text, RunNote& note) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != NoteHeading) return false;
    while (std::getline(in, line)) {
        auto blank = line.find(' ');
        if (blank == std::string::npos) return false;
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "image") {
            note.Image = Unescaped(value);
        } else if (key == "save") {
            note.Save = Unescaped(value);
        } else if (key == "started") {
            unsigned long long size = 0;
            unsigned crc = 0;
            if (std::sscanf(value.c_str(), "%llu %x", &size, &crc) != 2) return false;
            note.Started = true;
            note.StartSize = size;
            note.StartCrc = crc;
        }
    }
    return !note.Image.empty();
}

std::string ReadFd(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Makes each missing folder of an absolute path, mode 0700.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The runs' folder, locked: made when missing, refused when it is a link or
// someone else's, and kept to its user alone. -1 with a message.
int LockRunsFolder(std::string& error) {
    const std::string folder = RunsFolder();
    if (folder.empty()) {
        error = "no home folder to keep the runs' files in (HOME is not set)";
        return -1;
    }
    if (!MakeFolders(folder)) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return -1;
    }
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        error = folder + " is not a folder of this user's";
        if (fd >= 0) close(fd);
        return -1;
    }
    if ((st.st_mode & 077) != 0) fchmod(fd, 0700);
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    return fd;
}

enum class LeftRun { Remove, Wait };

// What to do with the folder a run left, putting its save back where the
// note allows: the save left is whole (as large as mGBA makes the cart's)
// and differs from the one the run started from, and the cart's save is
// still that one (or still missing when there was none), a file that may be
// written. A cart whose save went away since (packed into its archive by
// Cartix, say) waits for it to come back.
LeftRun SettleLeftRun(const std::string& folder, const RunNote& note,
                      const std::function<std::string(const std::string&)>& shown) {
    if (note.Save.empty()) return LeftRun::Remove;
    std::string rom, left;
    if (!ReadWhole(folder + "/cart.gb", rom) || !ReadWhole(folder + "/cart.sav", left)) return LeftRun::Remove;
    SaveRule rule = SaveRuleOf(rom);
    if (rule.Kind != SaveKind::Kept || left.size() < rule.Size) return LeftRun::Remove;
    if (note.Started && left.size() == note.StartSize && Crc32(left) == note.StartCrc) return LeftRun::Remove;
    struct stat st;
    if (lstat(note.Save.c_str(), &st) != 0) {
        struct stat parent;
        if (stat(FolderOf(note.Save).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return LeftRun::Remove;
        if (note.Started) return LeftRun::Wait;
    } else {
        std::string now;
        if (!S_ISREG(st.st_mode) || !note.Started || !(st.st_mode & S_IWUSR) || !ReadWhole(note.Save, now) ||
            now.size() != note.StartSize || Crc32(now) != note.StartCrc)
            return LeftRun::Remove;
    }
    if (!ReplaceFile(note.Save, left)) {
        std::cerr << "emulator-mgba: cannot put back the save of an earlier run of " << shown(note.Image) << " as "
                  << shown(note.Save) << ": " << std::strerror(errno) << "; it waits in " << folder << "\n";
        return LeftRun::Wait;
    }
    std::cerr << "emulator-mgba: an earlier run of " << shown(note.Image) << " was cut off; its save is put back as "
              << shown(note.Save) << "\n";
    return LeftRun::Remove;
}

}  // namespace

std::string RunsFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = getpwuid(geteuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.local/state";
    }
    return base + "/cartix/emulator-mgba";
}

bool SweepRuns(const std::function<std::string(const std::string&)>& shown, std::string& error) {
    int lock = LockRunsFolder(error);
    if (lock < 0) return false;
    const std::string runs = RunsFolder();
    std::vector<std::string> names;
    if (DIR* dir = opendir(runs.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::strncmp(e->d_name, "run.", 4) == 0) names.push_back(e->d_name);
        closedir(dir);
    }
    for (const std::string& name : names) {
        const std::string folder = runs + "/" + name;
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        int fd = open((folder + "/" + NoteName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) continue;
        // No note: a run cut off while it made its folder.
        LeftRun settle = LeftRun::Remove;
        if (fd >= 0) {
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                close(fd);  // a run that lives
                continue;
            }
            RunNote note;
            if (ParseNote(ReadFd(fd), note)) settle = SettleLeftRun(folder, note, shown);
        }
        if (settle == LeftRun::Remove) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        if (fd >= 0) close(fd);
    }
    close(lock);
    return true;
}

bool OpenRun(const RunNote& note, std::string& folder, std::string& error) {
    int lock = LockRunsFolder(error);
    if (lock < 0) return false;
    folder = RunsFolder() + "/run.XXXXXX";
    bool made = mkdtemp(folder.data()) != nullptr;
    // Not closed at exec: mGBA holds it too.
    int fd = made ? open((folder + "/" + NoteName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600) : -1;
    const std::string text = NoteText(note);
    bool ready = fd >= 0 && flock(fd, LOCK_EX) == 0 && WriteAll(fd, text.data(), text.size());
    if (!ready) {
        error = "cannot make a folder for the run in " + RunsFolder() + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        if (made) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        close(lock);
        return false;
    }
    RunLock = fd;
    close(lock);
    return true;
}

void CloseRun(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (RunLock >= 0) close(RunLock);
    RunLock = -1;
}
