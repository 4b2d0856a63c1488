// Walking the SOURCE folders and reading images, archives and saves from
// them; see collection.h. Files are opened for reading only.
#include "collection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files.h"
#include "platform/cartheader.h"
#include "platform/dos.h"

namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ExtensionOf(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = LowerAscii(c);
    return ext;
}

CandidateKind KindOf(const std::string& name) {
    if (HasImageExtension(name)) return LooseImage;
    if (ExtensionOf(name) == ".zip") return ZipArchive;
    if (HasSaveExtension(name)) return SaveFile;
    return OtherFile;
}

// A saved game is a few KiB; anything past the largest image is no save.
constexpr std::size_t LargestSave = LargestCartImage;

struct FolderId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Set = false;
};

struct Walk {
    FolderId Skip;
    std::vector<Candidate>& Found;
    std::vector<std::vector<std::string>>* Folders;
};

// What an entry that is no regular file is, for its row.
std::string NotRegular(mode_t mode, bool throughLink) {
    const char* what = S_ISFIFO(mode)    ? "a FIFO"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
        : S_ISSOCK(mode)                 ? "a socket"
                                         : "no plain file";
    return std::string("not a regular file (") + (throughLink ? "a link to " : "") + what + ")";
}

std::string Unreadable(int error) { return std::string("unreadable (") + std::strerror(error) + ")"; }

// Why the entry at `path` is nothing to read, "" for a regular file or a
// link to one; `folder` set for a real folder, which is walked. Looked at
// without opening anything: a FIFO is never opened here.
std::string LookAtEntry(const std::string& path, bool& folder) {
    folder = false;
    struct stat link, target;
    if (lstat(path.c_str(), &link) != 0) return Unreadable(errno);
    if (S_ISDIR(link.st_mode)) {
        folder = true;
        return "";
    }
    if (S_ISREG(link.st_mode)) return "";
    if (!S_ISLNK(link.st_mode)) return NotRegular(link.st_mode, false);
    // A link to a file is read as the file; a link to a folder is not
    // walked, so a loop of links cannot trap the walk.
    if (stat(path.c_str(), &target) != 0)
        return errno == ELOOP ? "a link loop" : errno == ENOENT ? "a dangling link" : Unreadable(errno);
    if (S_ISDIR(target.st_mode)) return "a link to a folder (not followed)";
    return S_ISREG(target.st_mode) ? "" : NotRegular(target.st_mode, true);
}

// A folder that cannot be read gets a row of its own; the walk goes on.
void WalkFolder(Walk& walk, const std::string& folder, const std::string& shownPrefix,
                const std::vector<std::string>& below) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        Candidate c;
        c.Path = folder;
        c.Shown = shownPrefix.empty() ? folder : shownPrefix;
        c.Kind = UnwalkedFolder;
        c.Problem = "unreadable folder (" + std::string(std::strerror(errno)) + ")";
        walk.Found.push_back(c);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
    // Without regard to case, as a listing reads; the bytes break ties.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string la = a, lb = b;
        for (char& c : la) c = LowerAscii(c);
        for (char& c : lb) c = LowerAscii(c);
        return la != lb ? la < lb : a < b;
    });

    std::vector<std::string> subfolders, saves;
    std::vector<Candidate> files;
    for (const std::string& name : names) {
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        bool isFolder = false;
        std::string problem = LookAtEntry(path, isFolder);
        if (isFolder) {
            struct stat st;
            if (!(walk.Skip.Set && lstat(path.c_str(), &st) == 0 && st.st_dev == walk.Skip.Device &&
                  st.st_ino == walk.Skip.Inode))
                subfolders.push_back(name);
            continue;
        }
        Candidate c;
        c.Path = path;
        c.Shown = shownPrefix + name;
        c.Folder = below;
        c.Kind = KindOf(name);
        c.Problem = problem;
        if (c.Kind == SaveFile && problem.empty()) saves.push_back(path);
        files.push_back(c);
    }
    // Saves come after the images of the folder, which take theirs first.
    std::stable_partition(files.begin(), files.end(), [](const Candidate& c) { return c.Kind != SaveFile; });
    auto shared = std::make_shared<const std::vector<std::string>>(std::move(saves));
    for (Candidate& c : files) {
        c.SavesBeside = shared;
        walk.Found.push_back(std::move(c));
    }
    for (const std::string& name : subfolders) {
        std::vector<std::string> inner = below;
        inner.push_back(name);
        if (walk.Folders) walk.Folders->push_back(inner);
        WalkFolder(walk, folder + (folder.back() == '/' ? "" : "/") + name, shownPrefix + name + "/", inner);
    }
}

// The save files in the folder holding `path`, for a SOURCE named as a file.
std::vector<std::string> SavesNextTo(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::vector<std::string> saves;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            struct stat st;
            if (HasSaveExtension(name) && stat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                saves.push_back(prefix + name);
        }
        closedir(dir);
    }
    std::sort(saves.begin(), saves.end());
    return saves;
}

// Reads a whole regular file of at most `limit` bytes; the problem, or "".
// "too large" for a file past the limit.
std::string ReadFileBytes(const std::string& path, std::size_t limit, std::string& bytes, std::time_t& time) {
    std::string problem;
    int fd = OpenRegularFile(path, problem);
    if (fd < 0) return problem;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        problem = Unreadable(errno);
        close(fd);
        return problem;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        close(fd);
        return "too large";
    }
    time = st.st_mtime;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = Unreadable(errno);
            close(fd);
            return problem;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > limit) {
            close(fd);
            return "too large";
        }
    }
    close(fd);
    return "";
}

// A member read whole, its CRC checked by libzip at the end of the data;
// an error text, or "".
std::string ReadMember(zip_t* archive, zip_uint64_t index, std::string& bytes) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return zip_strerror(archive);
    bytes.clear();
    char buffer[65536];
    std::string error;
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            error = zip_file_strerror(file);
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > LargestCartImage) {
            error = "member larger than it says";
            break;
        }
    }
    zip_fclose(file);
    return error;
}

struct SaveChoice {
    bool Found = false;
    int Count = 0;
    std::string Bytes, From, Error;
    std::time_t Time = 0;
};

// Keeps the newer of the save already chosen and this one (of two as new,
// the one met first).
void Consider(SaveChoice& choice, std::string bytes, std::time_t time, const std::string& from) {
    ++choice.Count;
    if (choice.Found && time <= choice.Time) return;
    choice.Found = true;
    choice.Bytes = std::move(bytes);
    choice.Time = time;
    choice.From = from;
}

// The saves beside the file whose long name is one of `stems`.
void SavesBesideFor(const Candidate& candidate, const std::vector<std::string>& stems, SaveChoice& choice,
                    std::set<std::string>& savesUsed) {
    for (const std::string& save : *candidate.SavesBeside) {
        std::string stem = StemOf(BaseNameOf(save));
        if (std::none_of(stems.begin(), stems.end(), [&](const std::string& s) { return DosSameName(s, stem); }))
            continue;
        savesUsed.insert(save);
        std::string bytes;
        std::time_t time = 0;
        std::string error = ReadFileBytes(save, LargestSave, bytes, time);
        if (!error.empty()) {
            choice.Error = "save " + BaseNameOf(save) + ": " + (error == "too large" ? "too large for a save" : error);
            continue;
        }
        Consider(choice, std::move(bytes), time, BaseNameOf(save));
    }
}

void TakeSave(LoadedImage& loaded, SaveChoice& choice) {
    // A save that cannot be read keeps its image out rather than bringing the
    // cart in without it.
    if (!choice.Error.empty()) {
        loaded.Problem = choice.Error;
        return;
    }
    loaded.HasSave = choice.Found;
    loaded.Save = std::move(choice.Bytes);
    loaded.SaveTime = choice.Time;
    loaded.SaveFrom = choice.From;
    loaded.SavesFound = choice.Count;
}

LoadedImage LoadLoose(const Candidate& candidate, std::set<std::string>& savesUsed) {
    LoadedImage loaded;
    std::string name = BaseNameOf(candidate.Path);
    loaded.LongName = StemOf(name);
    std::string error = ReadFileBytes(candidate.Path, LargestCartImage, loaded.Image, loaded.ImageTime);
    if (error == "too large") {
        loaded.Problem = "not a Game Boy image (larger than 8 MiB)";
        return loaded;
    }
    if (!error.empty()) {
        loaded.Problem = error;
        return loaded;
    }
    HeaderCheck check = CheckCartHeader(loaded.Image);
    if (check != HeaderOk) {
        loaded.Problem = HeaderProblem(check);
        return loaded;
    }
    // Only an image taken claims its saves; a rejected one leaves them
    // their own rows.
    SaveChoice choice;
    SavesBesideFor(candidate, {loaded.LongName}, choice, savesUsed);
    TakeSave(loaded, choice);
    return loaded;
}

LoadedImage LoadArchive(const Candidate& candidate, std::set<std::string>& savesUsed) {
    LoadedImage loaded;
    loaded.LongName = StemOf(BaseNameOf(candidate.Path));
    std::string problem;
    int fd = OpenRegularFile(candidate.Path, problem);
    if (fd < 0) {
        loaded.Problem = problem;
        return loaded;
    }
    int code = 0;
    zip_t* archive = zip_fdopen(fd, 0, &code);
    if (!archive) {
        close(fd);
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        loaded.Problem = code == ZIP_ER_OPEN || code == ZIP_ER_READ
            ? std::string("unreadable (") + zip_error_strerror(&error) + ")"
            : std::string("damaged archive (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        return loaded;
    }

    // Every member named like an image is read and checked; the archive
    // must hold exactly one that passes (resource forks and other strays
    // named .gb do not count).
    zip_int64_t count = zip_get_num_entries(archive, 0);
    int images = 0, named = 0;
    std::string imageMember, firstProblem;
    zip_stat_t imageStat{};
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        std::string member = st.name;
        if (member.empty() || member.back() == '/' || !HasImageExtension(BaseNameOf(member))) continue;
        ++named;
        std::string problem;
        std::string bytes;
        if ((st.valid & ZIP_STAT_SIZE) && st.size > LargestCartImage) {
            problem = "not a Game Boy image (larger than 8 MiB)";
        } else {
            std::string error = ReadMember(archive, static_cast<zip_uint64_t>(i), bytes);
            if (!error.empty()) problem = "damaged archive (" + error + ")";
            else if (HeaderCheck check = CheckCartHeader(bytes); check != HeaderOk) problem = HeaderProblem(check);
        }
        if (!problem.empty()) {
            if (firstProblem.empty()) firstProblem = problem;
            continue;
        }
        if (++images == 1) {
            loaded.Image = std::move(bytes);
            imageMember = member;
            imageStat = st;
        }
    }
    if (images != 1) {
        loaded.Problem = images > 1 ? "more than one image (" + std::to_string(images) + " in the archive)"
            : !firstProblem.empty()
            ? (named > 1 ? firstProblem + " (" + std::to_string(named) + " named as images)" : firstProblem)
            : "not a Game Boy image (the archive holds none)";
        loaded.Image.clear();
        zip_close(archive);
        return loaded;
    }
    loaded.ImageTime = (imageStat.valid & ZIP_STAT_MTIME) ? imageStat.mtime : 0;

    // The save: beside the archive under its name or the image's, or in the
    // archive under the image's name.
    std::string imageStem = StemOf(BaseNameOf(imageMember));
    SaveChoice choice;
    SavesBesideFor(candidate, {loaded.LongName, imageStem}, choice, savesUsed);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        std::string member = st.name;
        std::string base = BaseNameOf(member);
        if (!HasSaveExtension(base) || !DosSameName(StemOf(base), imageStem)) continue;
        std::string bytes;
        std::string error = (st.valid & ZIP_STAT_SIZE) && st.size > LargestSave
            ? "too large"
            : ReadMember(archive, static_cast<zip_uint64_t>(i), bytes);
        if (!error.empty()) {
            choice.Error = "damaged archive (save " + base + ": " + error + ")";
            continue;
        }
        Consider(choice, std::move(bytes), (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0, base + " in the archive");
    }
    zip_close(archive);
    TakeSave(loaded, choice);
    return loaded;
}
}  // namespace

int OpenRegularFile(const std::string& path, std::string& problem) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come; the walk looked at the entry, but it may have been swapped since.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ELOOP ? "a link loop" : Unreadable(errno);
        return -1;
    }
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || flags < 0) {
        problem = Unreadable(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = S_ISDIR(st.st_mode) ? "a folder" : NotRegular(st.st_mode, false);
    } else if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        problem = Unreadable(errno);
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

bool HasImageExtension(const std::string& name) {
    std::string ext = ExtensionOf(name);
    return ext == ".gb" || ext == ".gbc" || ext == ".sgb";
}

bool HasSaveExtension(const std::string& name) {
    std::string ext = ExtensionOf(name);
    return ext == ".sav" || ext == ".srm";
}

std::string StemOf(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool CollectCandidates(const std::vector<std::string>& sources, const std::string& skipFolder,
                       std::vector<Candidate>& found, std::string& message,
                       std::vector<std::vector<std::string>>* folders) {
    std::vector<Candidate> local;
    std::vector<std::vector<std::string>> walked;
    Walk walk{FolderId(), local, &walked};
    struct stat st;
    if (!skipFolder.empty() && stat(skipFolder.c_str(), &st) == 0) walk.Skip = FolderId{st.st_dev, st.st_ino, true};
    for (const std::string& source : sources) {
        if (stat(source.c_str(), &st) != 0) {
            message = source + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            WalkFolder(walk, source, "", {});
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            message = source + ": not a file or folder";
            return false;
        }
        Candidate c;
        c.Path = source;
        c.Shown = source;
        c.Kind = KindOf(BaseNameOf(source));
        c.SavesBeside = std::make_shared<const std::vector<std::string>>(SavesNextTo(source));
        local.push_back(std::move(c));
    }
    found = std::move(local);
    if (folders) *folders = std::move(walked);
    return true;
}

LoadedImage LoadCandidate(const Candidate& candidate, std::set<std::string>& savesUsed) {
    LoadedImage loaded;
    loaded.LongName = StemOf(BaseNameOf(candidate.Path));
    if (!candidate.Problem.empty()) {
        loaded.Problem = candidate.Problem;
        return loaded;
    }
    switch (candidate.Kind) {
        case LooseImage: return LoadLoose(candidate, savesUsed);
        case ZipArchive: return LoadArchive(candidate, savesUsed);
        case SaveFile: loaded.Problem = "a save without an image of its name"; break;
        case OtherFile:
        case UnwalkedFolder: loaded.Problem = "not a Game Boy image"; break;
    }
    return loaded;
}
