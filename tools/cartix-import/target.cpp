// Reading the TARGET folder and writing cart archives into it; see target.h.
#include "target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "files.h"
#include "platform/cartheader.h"
#include "platform/dos.h"
#include "shortnames.h"

namespace {

// The extension of a name, dot included ("" for none), as DOS splits it.
std::string ExtensionOf(const std::string& name) {
    // Splits at the last dot, so "A.B.ZIP" gives ".ZIP", while ReadTargetFolder takes stems up to
    // the first dot.
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

// Records the images and the save of one archive from its directory alone, without unpacking a
// member. An archive that cannot be opened adds nothing here, but its name stays taken because
// ReadTargetFolder has noted it already.
void IndexArchive(TargetTree& tree, const TargetFolder& folder, const std::string& name) {
    std::string problem;
    int fd = OpenRegularFile(folder.Path + "/" + name, problem);
    if (fd < 0) return;
    int code = 0;
    // On success the archive owns `fd` and closes it in zip_close; on failure it is still ours to
    // close.
    zip_t* archive = zip_fdopen(fd, 0, &code);
    if (!archive) {
        close(fd);
        return;
    }
    // The save Cartix hands the emulator is the member named as the archive
    // is, with .SAV: looked up as DOS looks names up, in any case.
    const std::string save = StemOf(name) + ".SAV";
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        if ((st.valid & ZIP_STAT_NAME) && DosSameName(st.name, save)) tree.WithSave.insert(folder.Shown + name);
        // libzip marks in `valid` which fields it filled in, so size and CRC are used only when
        // their bits are set.
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
        if ((st.valid & needed) != needed || !HasImageExtension(st.name)) continue;
        // emplace keeps the first place found when the same image lies in several files.
        tree.Images.emplace(ImageKey(st.size, st.crc), folder.Shown + name);
    }
    zip_close(archive);
}

void IndexLooseImage(TargetTree& tree, const TargetFolder& folder, const std::string& name) {
    std::string problem;
    int fd = OpenRegularFile(folder.Path + "/" + name, problem);
    if (fd < 0) return;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    // Only a read that returns 0, the end of the file, lets the image be recorded. An error leaves
    // -1, and a file that still gives bytes once the limit is passed leaves a positive count, so
    // the key of a partial image is not stored.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= LargestCartImage)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    if (n == 0) tree.Images.emplace(ImageKeyOf(bytes), folder.Shown + name);
}

// Starts the search before the closing slash: "COLOR/RPG/" gives "COLOR/", and "COLOR/" gives "",
// which is TARGET itself.
std::string ParentOf(const std::string& shown) {
    std::size_t slash = shown.find_last_of('/', shown.size() - 2);
    return slash == std::string::npos ? "" : shown.substr(0, slash + 1);
}

std::string HostPathOf(const TargetTree& tree, const std::string& shown) {
    return shown.empty() ? tree.Path : tree.Path + "/" + shown.substr(0, shown.size() - 1);
}

// Goes down depth first from a folder that ReadTargetFolder has already filled in. The reference
// to `folder` stays good while the recursion adds entries, since inserting into a std::map does
// not move the others.
void ReadBelow(TargetTree& tree, const std::string& shown, const std::set<EntryId>& skip) {
    std::vector<std::string> inner;
    TargetFolder& folder = tree.Folders[shown];
    for (auto it = folder.Folders.begin(); it != folder.Folders.end();) {
        struct stat st;
        std::string path = folder.Path + "/" + it->second;
        // Compared by device and inode, so a SOURCE folder is recognised whatever path led to it.
        // Moving its name to TakenNames makes PlaceFolders choose another name instead of entering
        // it.
        if (lstat(path.c_str(), &st) == 0 && skip.count(EntryId(st.st_dev, st.st_ino))) {
            // A SOURCE folder inside TARGET: its files are the collection,
            // not carts already there, and it is no place to put carts.
            folder.TakenNames.insert(it->first);
            it = folder.Folders.erase(it);
            continue;
        }
        if (ValidDosName(it->second)) inner.push_back(it->second);
        ++it;
    }
    for (const std::string& name : inner) {
        std::string below = shown + name + "/";
        // A failure is kept in that folder's Problem and its neighbours are still read.
        // MakeTargetFolder later refuses the folder, and anything below it, with the same text.
        if (!ReadTargetFolder(tree, HostPathOf(tree, below), below)) {
            tree.Folders[below].Problem = "cannot read the TARGET folder " + below + " (" + std::strerror(errno) + ")";
            continue;
        }
        ReadBelow(tree, below, skip);
    }
}

// Reads errno, so it has to be called before any clean-up that could change it.
std::string TempFailure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The archive built in memory; empty with `error` set on failure.
std::string BuildArchive(const std::string& stem, const LoadedImage& loaded, std::string& error) {
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror) : nullptr;
    if (!archive) {
        error = zip_error_strerror(&zerror);
        // zip_open_from_source takes over the source only when it succeeds.
        if (buffer) zip_source_free(buffer);
        zip_error_fini(&zerror);
        return "";
    }
    zip_error_fini(&zerror);
    // The buffer outlives the archive's close, which is when it is written.
    zip_source_keep(buffer);

    auto add = [&](const std::string& member, const std::string& bytes, std::time_t time) {
        // The bytes are not copied: libzip reads them during zip_close, so `loaded` must stay
        // unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_int64_t index = data ? zip_file_add(archive, member.c_str(), data, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            // zip_file_add owns the source only once it has returned an index.
            if (data) zip_source_free(data);
            return false;
        }
        zip_uint64_t at = static_cast<zip_uint64_t>(index);
        // A plain file readable by all and writable by its owner, as unzip
        // then makes it (without this, writable by everyone).
        return zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) == 0 &&
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) == 0 &&
            (time == 0 || zip_file_set_mtime(archive, at, time, 0) == 0);
    };
    // Both members carry the archive's own stem, so TETRIS.ZIP holds TETRIS.GB and TETRIS.SAV.
    // That is the save name IndexArchive looks for on a later run.
    bool ok = add(stem + ".GB", loaded.Image, loaded.ImageTime) &&
        (!loaded.HasSave || add(stem + ".SAV", loaded.Save, loaded.SaveTime));
    if (!ok) {
        // The message belongs to the archive and must be copied before zip_discard frees it. The
        // discard gives up the archive's hold on the buffer, and zip_source_free gives up the one
        // kept above.
        error = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return "";
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        error = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return "";
    }

    std::string bytes;
    zip_stat_t st;
    if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0) {
        bytes.resize(st.size);
        zip_int64_t n = zip_source_read(buffer, bytes.data(), bytes.size());
        // A short read is turned into an empty result, which is how the caller learns of failure.
        if (n != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
        zip_source_close(buffer);
    }
    if (bytes.empty()) error = "could not read the archive back from memory";
    zip_source_free(buffer);
    return bytes;
}
}  // namespace

// zlib's CRC-32 is the checksum zip directories store, so a loose image and the same image inside
// an archive get equal keys.
ImageKey ImageKeyOf(const std::string& image) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(image.data()), image.size());
    return {image.size(), static_cast<std::uint32_t>(crc)};
}

// The tree entry is made before the folder is opened, so a missing folder is still known, with
// Exists false and no names.
bool ReadTargetFolder(TargetTree& tree, const std::string& path, const std::string& shown) {
    TargetFolder& folder = tree.Folders[shown];
    folder.Path = path;
    folder.Shown = shown;
    DIR* dir = opendir(path.c_str());
    if (!dir) return errno == ENOENT;
    folder.Exists = true;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
        // Every entry takes its stem, folders included: "Tetris.old.zip" takes TETRIS.
        folder.TakenStems.insert(DosUpper(name.substr(0, name.find('.'))));
    }
    closedir(dir);
    for (const std::string& name : names) {
        struct stat st;
        std::string entry = path + "/" + name;
        // lstat does not follow links, so a link to a folder counts as a taken name and is never
        // entered as a folder.
        if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folder.Folders.emplace(DosUpper(name), name);
        else folder.TakenNames.insert(DosUpper(name));
        // A link to an archive counts as the archive it leads to.
        if (stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (DosSameName(ExtensionOf(name), ".ZIP")) IndexArchive(tree, folder, name);
        else if (HasImageExtension(name) && static_cast<std::uint64_t>(st.st_size) <= LargestCartImage)
            IndexLooseImage(tree, folder, name);
    }
    return true;
}

// TARGET itself is read first because ReadBelow starts from the subfolders found there.
bool ReadTarget(const std::string& path, bool below, const std::set<EntryId>& skip, TargetTree& tree) {
    tree.Path = path;
    if (!ReadTargetFolder(tree, path, "")) return false;
    if (below) ReadBelow(tree, "", skip);
    return true;
}

// Each entry of `folders` must have at least one name, and a parent must come before its children,
// since a child's place is looked up from the parent's.
std::map<std::vector<std::string>, std::string> PlaceFolders(const std::vector<std::vector<std::string>>& folders,
                                                             TargetTree& tree) {
    std::map<std::vector<std::string>, std::string> placed, byDosName;
    std::map<std::string, std::set<std::string>> given;  // the names given below each folder
    for (const std::vector<std::string>& folder : folders) {
        std::vector<std::string> key;
        for (const std::string& name : folder) key.push_back(DosUpper(name));
        if (auto there = byDosName.find(key); there != byDosName.end()) {
            placed[folder] = there->second;
            continue;
        }
        std::vector<std::string> parentKey(key.begin(), key.end() - 1);
        const std::string parentShown = parentKey.empty() ? "" : byDosName[parentKey];
        TargetFolder& parent = tree.Folders[parentShown];
        // Real folders are left out of `taken` so that they can be used again. If TARGET has a
        // folder ROLEPL~1, "Role Playing" goes into it, and "Role Player" beside it then gets
        // ROLEPL~2, because `given` holds the first.
        std::set<std::string> taken = parent.TakenNames;
        taken.insert(given[parentShown].begin(), given[parentShown].end());
        std::string stem = ShortStem(folder.back(), taken);
        given[parentShown].insert(stem);
        // A folder there already under that name (in any case) is entered.
        auto existing = parent.Folders.find(stem);
        // An existing folder keeps its host spelling, so the path built from it is found on a
        // case-sensitive file system.
        std::string name = existing != parent.Folders.end() ? existing->second
            : stem.empty()                                  ? PrintableName(folder.back())
                                                            : stem;
        std::string shown = parentShown + name + "/";
        byDosName[key] = placed[folder] = shown;
        if (tree.Folders.count(shown)) continue;
        TargetFolder& made = tree.Folders[shown];
        made.Path = HostPathOf(tree, shown);
        made.Shown = shown;
        if (stem.empty()) made.Problem = "no 8.3 name left for the folder";
    }
    return placed;
}

// Works upwards first, so parents are made before their children. A dry run skips only mkdir and
// still updates the tree, so later steps see the same folders and names as in a real run.
bool MakeTargetFolder(TargetTree& tree, const std::string& shown, bool dryRun) {
    TargetFolder& folder = tree.Folders[shown];
    if (!folder.Problem.empty()) return false;
    if (folder.Exists || shown.empty()) return true;
    const std::string parentShown = ParentOf(shown);
    if (!MakeTargetFolder(tree, parentShown, dryRun)) {
        folder.Problem = tree.Folders[parentShown].Problem;
        return false;
    }
    folder.Path = HostPathOf(tree, shown);
    folder.Shown = shown;
    if (!dryRun && mkdir(folder.Path.c_str(), 0777) != 0) {
        // Saved because lstat may overwrite errno. The message uses this value when mkdir was the
        // failure, and the newer errno when reading the folder found there failed.
        int error = errno;
        struct stat st;
        // Made meanwhile by someone else: used as found, once its names are known.
        bool madeMeanwhile = error == EEXIST && lstat(folder.Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!madeMeanwhile || !ReadTargetFolder(tree, folder.Path, shown)) {
            folder.Problem =
                "cannot make the folder " + shown + " (" + std::strerror(madeMeanwhile ? errno : error) + ")";
            return false;
        }
    }
    folder.Exists = true;
    // Cuts off the parent and the closing slash: "COLOR/RPG/" below "COLOR/" gives "RPG".
    std::string name = shown.substr(parentShown.size(), shown.size() - parentShown.size() - 1);
    TargetFolder& parent = tree.Folders[parentShown];
    parent.Folders.emplace(DosUpper(name), name);
    parent.TakenStems.insert(DosUpper(name));
    return true;
}

// The archive is complete in memory before a file is created, so a failed build leaves nothing in
// the folder.
WriteOutcome WriteCartArchive(const TargetFolder& folder, const std::string& stem, const LoadedImage& loaded,
                              std::string& error) {
    std::string bytes = BuildArchive(stem, loaded, error);
    if (bytes.empty()) return ArchiveFailed;
    TempFile temp;
    if (!CreateTempSibling(folder.Path, temp)) {
        error = TempFailure("cannot create a file in the target folder");
        return ArchiveFailed;
    }
    if (!WriteAll(temp.Fd, bytes.data(), bytes.size()) || fchmod(temp.Fd, NewFileMode()) != 0) {
        error = TempFailure("cannot write the archive");
        DiscardTemp(temp);
        return ArchiveFailed;
    }
    if (!FinishTemp(temp, folder.Path + "/" + stem + ".ZIP", false, false)) {
        // Read before the message and the clean-up can change errno. A name already in use gets
        // its own outcome, so the caller can tell it from a real failure.
        bool taken = errno == EEXIST;
        error = TempFailure(temp.Path.empty() ? "cannot write the archive" : "cannot put the archive in place");
        DiscardTemp(temp);
        return taken ? ArchiveNameTaken : ArchiveFailed;
    }
    return ArchiveWritten;
}

bool SyncTarget(const TargetTree& tree, std::string& error) {
    // syncfs needs an open descriptor on the file system to flush, and the folder itself serves as
    // one. The error text is made before close can alter errno.
    int fd = open(tree.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // One flush of the file system for all archives and folders, rather
    // than one per file.
    bool ok = fd >= 0 && syncfs(fd) == 0;
    if (!ok) error = TempFailure("cannot flush the target folder");
    if (fd >= 0) close(fd);
    return ok;
}
