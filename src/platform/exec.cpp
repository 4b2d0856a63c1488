// Child programs: a program named by a DOS path runs as a host process with
// its command tail cut at blanks (never through a shell), in the host folder
// of the current DOS directory, with the DOS view in its environment, while
// the console is handed back to the terminal.
#include "platform/exec.h"

#include <fcntl.h>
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
bool VectorsHandedBack = false;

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

// The host environment with the variables that carry the DOS view.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string name = kv.substr(0, kv.find('='));
        if (name != "CARTIX_DRIVES" && name != "DOS_PATH" && name != "DOS_COMSPEC") env.push_back(kv);
    }
    env.push_back("CARTIX_DRIVES=" + DosDriveMapping());
    env.push_back("DOS_PATH=" + DosGetEnv("PATH"));
    env.push_back("DOS_COMSPEC=" + DosGetEnv("COMSPEC"));
    return env;
}

int RunChild(const std::string& host, const std::string& tail) {
    std::vector<std::string> env = ChildEnvironment();
    ChildStart child;
    child.Program = host;
    child.Arguments = TailWords(tail);
    child.Environment = &env;
    child.Folder = DosHostPath(".");
    child.Output = HostDescriptor(1);
    int spawned = SpawnAndWait(child, LastExitCode);
    if (spawned != 0) return spawned == ENOEXEC ? ErrInvalidFormat : DosErrorFromErrno(spawned);
    return DosOk;
}

// What DosExec finds for a program name before it starts anything.
int LocateProgram(const std::string& program, DosLocation& where) {
    int error = LocatePath(program, true, where);
    if (error != DosOk) return error;
    if (!where.Device.empty() || where.IsDir) return ErrAccessDenied;
    if (access(where.Host.c_str(), X_OK) != 0) return ErrAccessDenied;
    return LooksExecutable(where.Host) ? DosOk : ErrInvalidFormat;
}

}  // namespace

int DosProgramRunnable(const std::string& program, std::string& host) {
    DosLocation where;
    int error = LocateProgram(program, where);
    host = where.Host;
    return error;
}

int DosExec(const std::string& program, const std::string& tail) {
    DosLocation where;
    int error = LocateProgram(program, where);
    if (error != DosOk) return error;

    bool handBack = !VectorsHandedBack;
    if (handBack) HandBackVectors();
    error = RunChild(where.Host, tail);
    if (handBack) TakeOverVectors();
    return error;
}

int DosChildExitCode() { return LastExitCode; }

bool DosIsFile(const std::string& path) {
    std::uint8_t attributes = 0;
    return DosGetAttributes(path, attributes) == DosOk && !(attributes & (AttrDirectory | AttrVolumeLabel));
}

std::string DosFindFileAlongPath(const std::string& name) {
    if (DosIsFile(name)) return name;
    for (const std::string& candidate : DosPathCandidates(name))
        if (DosIsFile(candidate)) return candidate;
    return std::string();
}

void ResetChildPrograms() {
    LastExitCode = 0;
    VectorsHandedBack = false;
}

void HandBackVectors() {
    if (VectorsHandedBack) return;
    ConsoleSuspend();
    VectorsHandedBack = true;
}

void TakeOverVectors() {
    if (!VectorsHandedBack) return;
    ConsoleResume();
    VectorsHandedBack = false;
}

std::int32_t FreeHeapBytes() {
    const char* v = std::getenv("CARTIX_FREE_MEMORY");
    if (v && *v) {
        char* end = nullptr;
        errno = 0;
        long long bytes = std::strtoll(v, &end, 10);
        if (errno == 0 && *end == '\0' && bytes >= 0 && bytes <= INT32_MAX) return static_cast<std::int32_t>(bytes);
    }
    return 436000;
}

int DosResizeProgramBlock(bool) { return DosOk; }
