// Starting a host program as a child and waiting for it: posix_spawn with
// the signal dispositions a shell gives its children, and the exit status
// as a shell reports it.
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace {

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool Ignored(const struct sigaction& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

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
    std::vector<std::string> args{child.Program};
    args.insert(args.end(), child.Arguments.begin(), child.Arguments.end());
    std::vector<char*> argv = PointersTo(args);
    std::vector<std::string> env;
    std::vector<char*> envp;
    if (child.Environment) {
        env = *child.Environment;
        envp = PointersTo(env);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (child.Output < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else if (child.Output != 1) posix_spawn_file_actions_adddup2(&actions, child.Output, 1);
    if (!child.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.Folder.c_str());

    // Ctrl-C and Ctrl-\ at the terminal are the child's while it runs; a
    // Ctrl-Z stops this process only after the child.
    struct sigaction ignore = {}, follow = {}, oldInt = {}, oldQuit = {}, oldStop = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    follow.sa_handler = LetChildStopFirst;
    sigemptyset(&follow.sa_mask);
    sigaction(SIGTSTP, &follow, &oldStop);

    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now = {};
        if (sig == SIGINT) now = oldInt;
        else if (sig == SIGQUIT) now = oldQuit;
        else if (sig == SIGTSTP) now = oldStop;
        else if (sigaction(sig, nullptr, &now) != 0) continue;
        if (Ignored(now)) sigdelset(&defaults, sig);
    }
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
        if (r == pid && WIFSTOPPED(status)) FollowStoppedChild(pid, status);
        else ended = r == pid || errno != EINTR;
    }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTSTP, &oldStop, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return spawned;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
    return 0;
}

void LetChildStopFirst(int) {}

void FollowStoppedChild(pid_t child, int status) {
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
    sigaction(sig, &stop, &old);
    sigprocmask(SIG_UNBLOCK, &only, &before);
    // In an orphaned process group, where nobody could make us go on, these
    // signals do nothing, and the child goes on at once.
    raise(sig);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(sig, &old, nullptr);
    kill(child, SIGCONT);
}
