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

#include "files.h"
#include "platform/dos.h"

namespace {

bool EndsWithIgnoringCase(const std::string& name, const char* ending) {
    std::size_t n = std::strlen(ending);
    return name.size() > n && DosUpper(name.substr(name.size() - n)) == ending;
}

void IndexArchive(TargetFolder& target, const std::string& name) {
    int code = 0;
    zip_t* archive = zip_open((target.Path + "/" + name).c_str(), ZIP_RDONLY, &code);
    if (!archive) return;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        if ((st.valid & ZIP_STAT_NAME) && EndsWithIgnoringCase(st.name, ".SAV")) target.WithSave.insert(name);
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
        if ((st.valid & needed) != needed || !HasImageExtension(st.name)) continue;
        target.Images.emplace(std::make_pair(st.size, st.crc), name);
    }
    zip_close(archive);
}

void IndexLooseImage(TargetFolder& target, const std::string& name) {
    int fd = open((target.Path + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= (8u << 20))
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    if (n == 0) target.Images.emplace(ImageKey(bytes), name);
}

std::string TempFailure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The archive built in memory; empty with `error` set on failure.
std::string BuildArchive(const std::string& stem, const LoadedImage& loaded, std::string& error) {
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror) : nullptr;
    if (!archive) {
        error = zip_error_strerror(&zerror);
        if (buffer) zip_source_free(buffer);
        zip_error_fini(&zerror);
        return "";
    }
    zip_error_fini(&zerror);
    // The buffer outlives the archive's close, which is when it is written.
    zip_source_keep(buffer);

    auto add = [&](const std::string& member, const std::string& bytes, std::time_t time) {
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_int64_t index = data ? zip_file_add(archive, member.c_str(), data, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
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
    bool ok = add(stem + ".GB", loaded.Image, loaded.ImageTime) &&
        (!loaded.HasSave || add(stem + ".SAV", loaded.Save, loaded.SaveTime));
    if (!ok) {
        error = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return "";
    }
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
        if (n != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
        zip_source_close(buffer);
    }
    if (bytes.empty()) error = "could not read the archive back from memory";
    zip_source_free(buffer);
    return bytes;
}
}  // namespace

std::pair<std::uint64_t, std::uint32_t> ImageKey(const std::string& image) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(image.data()), image.size());
    return {image.size(), static_cast<std::uint32_t>(crc)};
}

bool ReadTarget(const std::string& path, TargetFolder& target) {
    target.Path = path;
    DIR* dir = opendir(path.c_str());
    if (!dir) return errno == ENOENT;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
        target.TakenStems.insert(DosUpper(name.substr(0, name.find('.'))));
    }
    closedir(dir);
    for (const std::string& name : names) {
        struct stat st;
        if (stat((path + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (EndsWithIgnoringCase(name, ".ZIP")) IndexArchive(target, name);
        else if (HasImageExtension(name) && st.st_size <= (8 << 20)) IndexLooseImage(target, name);
    }
    return true;
}

WriteOutcome WriteCartArchive(const TargetFolder& target, const std::string& stem, const LoadedImage& loaded,
                              std::string& error) {
    std::string bytes = BuildArchive(stem, loaded, error);
    if (bytes.empty()) return ArchiveFailed;
    TempFile temp;
    if (!CreateTempSibling(target.Path, temp)) {
        error = TempFailure("cannot create a file in the target folder");
        return ArchiveFailed;
    }
    if (!WriteAll(temp.Fd, bytes.data(), bytes.size()) || fchmod(temp.Fd, NewFileMode()) != 0) {
        error = TempFailure("cannot write the archive");
        DiscardTemp(temp);
        return ArchiveFailed;
    }
    if (!FinishTemp(temp, target.Path + "/" + stem + ".ZIP", false, false)) {
        bool taken = errno == EEXIST;
        error = TempFailure(temp.Path.empty() ? "cannot write the archive" : "cannot put the archive in place");
        DiscardTemp(temp);
        return taken ? ArchiveNameTaken : ArchiveFailed;
    }
    return ArchiveWritten;
}

bool SyncTarget(const TargetFolder& target, std::string& error) {
    int fd = open(target.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // One flush of the file system for all archives, rather than one per file.
    bool ok = fd >= 0 && syncfs(fd) == 0;
    if (!ok) error = TempFailure("cannot flush the target folder");
    if (fd >= 0) close(fd);
    return ok;
}
