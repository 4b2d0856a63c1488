// Child programs: a program named by a DOS path runs as a host process with
// its command tail cut at blanks (never through a shell), in the host folder
// of the current DOS directory, with the DOS view in its environment, while
// the console is handed back to the terminal.
#include "platform/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dosview.h"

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
    return (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) || (n >= 2 && head[0] == '#' && head[1] == '!');
}

std::vector<std::string> TailWords(const std::string& tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        i = tail.find_first_not_of(" \t", i);
        if (i == std::string::npos) break;
        std::size_t j = tail.find_first_of(" \t", i);
        if (j == std::string::npos) j = tail.size();
        words.push_back(tail.substr(i, j - i));
        i = j;
    }
    return words;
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

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

int SpawnAndWait(const std::string& host, const std::string& tail) {
    std::vector<std::string> args{host};
    for (std::string& w : TailWords(tail)) args.push_back(w);
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argv = PointersTo(args), envp = PointersTo(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out = HostDescriptor(1);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string folder = DosHostPath(".");
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Ctrl-C and Ctrl-\ at the terminal are the child's while it runs.
    struct sigaction ignore {}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    pid_t child = 0;
    int spawned = posix_spawn(&child, host.c_str(), &actions, &attributes, argv.data(), envp.data());
    int status = 0;
    if (spawned == 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    if (spawned != 0) return spawned == ENOEXEC ? ErrInvalidFormat : DosErrorFromErrno(spawned);
    LastExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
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
    error = SpawnAndWait(where.Host, tail);
    if (handBack) TakeOverVectors();
    return error;
}

int DosChildExitCode() { return LastExitCode; }

bool DosIsFile(const std::string& path) {
    std::uint8_t attributes = 0;
    return DosGetAttributes(path, attributes) == DosOk && !(attributes & (AttrDirectory | AttrVolumeLabel));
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
