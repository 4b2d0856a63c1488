// Whole host files read through the kernel's calls; see wholefiles.h.
#include "wholefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Tells regular files, links followed, from other entries, and reads files to their end into a
// string, by path or from an open descriptor.
bool IsRegularFile(const std::string& host) {
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads from the descriptor's current offset and leaves it open; after a failure `bytes` holds
// what came before it.
bool ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    struct stat st;
    // Only a hint against regrowing: the loop goes by read's end of file, not this size.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

bool ReadWhole(const std::string& host, std::string& bytes) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool read = ReadAll(fd, bytes);
    // Kept because close may overwrite the errno of a failed read.
    int error = errno;
    close(fd);
    errno = error;
    return read;
}
