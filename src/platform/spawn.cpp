// Starting a host program as a child and waiting for it: posix_spawn with
// the signal dispositions a shell gives its children, worked out from the
// few this process changes for the wait rather than asked of the kernel
// signal by signal, and the exit status as a shell reports it.
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

// Pointers for posix_spawn's argument and environment lists, which it only
// reads.
void PointTo(const std::vector<std::string>& texts, std::vector<char*>& pointers) {
    for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
    pointers.push_back(nullptr);
}

bool Ignored(const struct sigaction& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

// The child's standard descriptor `target` from `fd`: /dev/null for -1.
void AddDescriptor(posix_spawn_file_actions_t& actions, int fd, int target) {
    if (fd < 0) posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    else if (fd != target) posix_spawn_file_actions_adddup2(&actions, fd, target);
}

// The exit status as a shell reports it.
int ShellStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

// The background children still running, for the exit.
std::vector<pid_t> Running;
bool ExitHookSet = false;

void StopRunningAtExit() {
    for (pid_t pid : Running) kill(pid, SIGTERM);
}

void Forget(pid_t pid) { std::erase(Running, pid); }

}  // namespace

std::vector<std::string> TailWords(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        i = tail.find_first_not_of(" \t", i);
        if (i == std::string_view::npos) break;
        std::size_t j = tail.find_first_of(" \t", i);
        if (j == std::string_view::npos) j = tail.size();
        words.emplace_back(tail.substr(i, j - i));
        i = j;
    }
    return words;
}

int SpawnAndWait(const ChildStart& child, int& exitStatus) {
    std::vector<char*> argv{const_cast<char*>(child.Program.c_str())}, envp;
    PointTo(child.Arguments, argv);
    if (child.Environment) PointTo(*child.Environment, envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    AddDescriptor(actions, child.Output, 1);
    AddDescriptor(actions, child.ErrorOutput, 2);
    if (!child.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.Folder.c_str());

    // Ctrl-C and Ctrl-\ at the terminal are the child's while it runs, and a
    // Ctrl-Z stops this process only after the child; a Ctrl-Z this process
    // ignores stays ignored, by both.
    struct sigaction ignore = {}, follow = {}, oldInt = {}, oldQuit = {}, oldStop = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    follow.sa_handler = LetChildStopFirst;
    sigemptyset(&follow.sa_mask);
    sigaction(SIGTSTP, &follow, &oldStop);
    if (Ignored(oldStop)) sigaction(SIGTSTP, &oldStop, nullptr);

    // A new program starts every signal caught here at its default and keeps
    // the ignored ones ignored, so no disposition needs asking for: only the
    // two ignored just for the wait start at their defaults, unless they were
    // ignored before.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    if (!Ignored(oldInt)) sigaddset(&defaults, SIGINT);
    if (!Ignored(oldQuit)) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, child.Program.c_str(), &actions, &attributes, argv.data(),
                              child.Environment ? envp.data() : environ);
    int status = 0;
    for (bool ended = spawned != 0; !ended;) {
        pid_t r = waitpid(pid, &status, WUNTRACED);
        if (r == pid && WIFSTOPPED(status)) FollowStoppedChild(pid, status, child.StepAside);
        else ended = r == pid || errno != EINTR;
    }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTSTP, &oldStop, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return spawned;
    exitStatus = ShellStatus(status);
    return 0;
}

int StartInBackground(const ChildStart& child, BackgroundChild& started) {
    std::vector<char*> argv{const_cast<char*>(child.Program.c_str())}, envp;
    PointTo(child.Arguments, argv);
    if (child.Environment) PointTo(*child.Environment, envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    AddDescriptor(actions, child.Output, 1);
    AddDescriptor(actions, child.ErrorOutput, 2);
    if (!child.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.Folder.c_str());

    // A signal this process ignores for a while (a hang-up during a child)
    // must not keep this child from ending or stopping as asked.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&defaults, sig);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, child.Program.c_str(), &actions, &attributes, argv.data(),
                              child.Environment ? envp.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return spawned;
    started.Pid = pid;
    Running.push_back(pid);
    if (!ExitHookSet) {
        std::atexit(StopRunningAtExit);
        ExitHookSet = true;
    }
    return 0;
}

bool BackgroundChildEnded(BackgroundChild& child, int& exitStatus) {
    if (child.Pid < 0) return false;
    int status = 0;
    pid_t r;
    do r = waitpid(child.Pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // Reaped elsewhere (ECHILD): gone, with nothing known of how.
    exitStatus = r == child.Pid ? ShellStatus(status) : 255;
    Forget(child.Pid);
    child.Pid = -1;
    return true;
}

void StopBackgroundChild(BackgroundChild& child) {
    if (child.Pid < 0) return;
    kill(child.Pid, SIGTERM);
    // A stopped child takes the signal once it goes on.
    kill(child.Pid, SIGCONT);
    int status = 0;
    while (waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {}
    Forget(child.Pid);
    child.Pid = -1;
}

void LetChildStopFirst(int) {}

void FollowStoppedChild(pid_t child, int status, void (*stepAside)(bool stopping)) {
    // Only the stops of job control: a SIGSTOP meant for the whole job has
    // stopped this process already, and one meant for the child alone is
    // followed by a SIGCONT meant for it alone.
    int sig = WSTOPSIG(status);
    if (sig != SIGTSTP && sig != SIGTTIN && sig != SIGTTOU) return;
    struct sigaction stop = {}, old = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, sig);
    if (stepAside) stepAside(true);
    sigaction(sig, &stop, &old);
    sigprocmask(SIG_UNBLOCK, &only, &before);
    // In an orphaned process group, where nobody could make us go on, these
    // signals do nothing, and the child goes on at once.
    raise(sig);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(sig, &old, nullptr);
    if (stepAside) stepAside(false);
    kill(child, SIGCONT);
}
