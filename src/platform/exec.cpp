// Child programs: a program named by a DOS path runs as a host process with
// its command tail cut at blanks (never through a shell), in the host folder
// of the current DOS directory, with the DOS view in its environment. The
// console is handed back to the terminal while it runs, or, for a quiet
// child whose output goes to NUL, the program's screen is kept and what the
// child writes to its error output is shown there afterwards.
#include "platform/exec.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dosview.h"
#include "platform/spawn.h"

extern char** environ;

namespace {

int LastExitCode = 0;

// The first bytes of an executable: an ELF image or a "#!" script.
bool LooksExecutable(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return (n == 4 &&
            std::memcmp(head,
                        "\x7f"
                        "ELF",
                        4) == 0) ||
        (n >= 2 && head[0] == '#' && head[1] == '!');
}

// The child's environment: the host's with the variables that carry the DOS
// view. A build starts a child for every archive, so it is made once and
// made again only when the host environment or the drives change.
struct ChildEnvironmentRecord {
    std::vector<const char*> Host;  // the host's entries it was made from
    std::string Mapping, Path, Comspec;
    std::vector<std::string> Lines;
};
ChildEnvironmentRecord Environment;

const std::vector<std::string>* ChildEnvironment() {
    std::string mapping = DosDriveMapping(), path = DosGetEnv("PATH"), comspec = DosGetEnv("COMSPEC");
    // A variable set anew gets a new entry, so the same entries mean the same values.
    std::size_t n = 0;
    bool same = mapping == Environment.Mapping && path == Environment.Path && comspec == Environment.Comspec;
    for (char** e = environ; same && *e; ++e, ++n) same = n < Environment.Host.size() && Environment.Host[n] == *e;
    if (same && n == Environment.Host.size()) return &Environment.Lines;

    Environment = ChildEnvironmentRecord{{}, mapping, path, comspec, {}};
    for (char** e = environ; *e; ++e) {
        Environment.Host.push_back(*e);
        std::string_view kv = *e;
        std::string_view name = kv.substr(0, kv.find('='));
        if (name != "CARTIX_DRIVES" && name != "DOS_PATH" && name != "DOS_COMSPEC") Environment.Lines.emplace_back(kv);
    }
    Environment.Lines.push_back("CARTIX_DRIVES=" + mapping);
    Environment.Lines.push_back("DOS_PATH=" + path);
    Environment.Lines.push_back("DOS_COMSPEC=" + comspec);
    return &Environment.Lines;
}

int RunChild(const std::string& host, const std::string& tail, int errorOutput, void (*stepAside)(bool)) {
    ChildStart child;
    child.Program = host;
    child.Arguments = TailWords(tail);
    child.Environment = ChildEnvironment();
    child.Folder = DosHostPath(".");
    child.Output = HostDescriptor(1);
    child.ErrorOutput = errorOutput;
    child.StepAside = stepAside;
    int spawned = SpawnAndWait(child, LastExitCode);
    if (spawned != 0) return spawned == ENOEXEC ? ErrInvalidFormat : DosErrorFromErrno(spawned);
    return DosOk;
}

// The program last found, as it was found: a build starts the same one for
// every archive, and a walk of its DOS path and of every link on the way
// would cost more each time than starting it. What was found stands while
// the host file is the very same, unchanged, and the drives are the same;
// only a path from a drive's root is kept, as it leads where it does
// whatever the current directories are.
struct KnownProgram {
    std::string Name, Mapping, Host;
    int Error = DosOk;
    struct stat Link = {}, Target = {};
};
KnownProgram Known;

bool Unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_size == b.st_size &&
        a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
        a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool StillKnown(const std::string& program) {
    if (Known.Host.empty() || program != Known.Name || DosDriveMapping() != Known.Mapping) return false;
    struct stat link, target;
    return lstat(Known.Host.c_str(), &link) == 0 && stat(Known.Host.c_str(), &target) == 0 &&
        Unchanged(link, Known.Link) && Unchanged(target, Known.Target);
}

// What DosExec finds for a program name before it starts anything.
int LocateProgram(const std::string& program, std::string& host) {
    if (StillKnown(program)) {
        host = Known.Host;
        return Known.Error;
    }
    DosLocation where;
    int error = LocatePath(program, true, where);
    host = where.Host;
    if (error != DosOk) return error;
    if (!where.Device.empty() || where.IsDir) return ErrAccessDenied;
    if (access(where.Host.c_str(), X_OK) != 0) error = ErrAccessDenied;
    else if (!LooksExecutable(where.Host)) error = ErrInvalidFormat;
    bool fromRoot = program.size() >= 3 && program[1] == ':' && program[2] == '\\';
    KnownProgram found{program, DosDriveMapping(), where.Host, error};
    if (fromRoot && lstat(found.Host.c_str(), &found.Link) == 0 && stat(found.Host.c_str(), &found.Target) == 0 &&
        S_ISREG(found.Target.st_mode))
        Known = found;
    return error;
}

// What a quiet child writes to its error output, kept for the screen: a file
// in memory, made once, that never grows past what a screen could show many
// times over. -1 where none can be made.
constexpr off_t ErrorCaptureSize = 64 * 1024;

int ErrorCapture() {
    static int fd = [] {
        int made = memfd_create("cartix-child-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (made >= 0 &&
            (ftruncate(made, ErrorCaptureSize) != 0 ||
             fcntl(made, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)) {
            close(made);
            made = -1;
        }
        return made;
    }();
    return fd;
}

// Shows what the last quiet child wrote to its error output where DOS would
// have shown it: at the cursor, each line ended as DOS ends one, every byte
// a glyph of the screen.
void ShowChildErrors(int capture) {
    off_t end = lseek(capture, 0, SEEK_CUR);
    if (end <= 0) return;
    std::string bytes(static_cast<std::size_t>(end), '\0');
    ssize_t got = pread(capture, bytes.data(), bytes.size(), 0);
    lseek(capture, 0, SEEK_SET);
    if (got <= 0) return;
    bytes.resize(static_cast<std::size_t>(got));
    std::string shown;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) shown += '\r';
        shown += bytes[i];
    }
    WriteText(shown);
}

}  // namespace

int DosProgramRunnable(const std::string& program, std::string& host) { return LocateProgram(program, host); }

int DosExec(const std::string& program, const std::string& tail, ChildScreen screen) {
    std::string host;
    int error = LocateProgram(program, host);
    if (error != DosOk) return error;

    // Where no capture can be made, the quiet child writes its errors on the
    // terminal, handed back to it.
    int capture = screen == ChildScreen::Kept ? ErrorCapture() : -1;
    if (capture >= 0) {
        ConsoleQuietChildStarts();
        error = RunChild(host, tail, capture, ConsoleStepAside);
        ConsoleQuietChildEnded();
        ShowChildErrors(capture);
        return error;
    }
    ConsoleSuspend();
    error = RunChild(host, tail, 2, nullptr);
    ConsoleResume();
    return error;
}

int DosChildExitCode() { return LastExitCode; }

bool DosIsFile(const std::string& path) {
    std::uint8_t attributes = 0;
    return DosGetAttributes(path, attributes) == DosOk && !(attributes & (AttrDirectory | AttrVolumeLabel));
}

std::string DosFindFileAlongPath(const std::string& name) {
    if (StillKnown(name) || DosIsFile(name)) return name;
    for (const std::string& candidate : DosPathCandidates(name))
        if (DosIsFile(candidate)) return candidate;
    return std::string();
}

void ResetChildPrograms() {
    LastExitCode = 0;
    Known = KnownProgram{};
}

std::int32_t ReportedFreeMemory() {
    const char* v = std::getenv("CARTIX_FREE_MEMORY");
    if (v && *v) {
        char* end = nullptr;
        errno = 0;
        long long bytes = std::strtoll(v, &end, 10);
        if (errno == 0 && *end == '\0' && bytes >= 0 && bytes <= INT32_MAX) return static_cast<std::int32_t>(bytes);
    }
    return 436000;
}
