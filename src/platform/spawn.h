// Starting a host program as a child and waiting for it, as a shell would
// without being one, or leaving it to run beside this process: the
// arguments are passed as given, so no character in them has a meaning of
// its own. Needs nothing of the console or the DOS view, so the shipped
// tools use it too.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct ChildStart {
    std::string Program;  // host path of the executable
    std::vector<std::string> Arguments;  // after the program's own name
    // The child's environment, "NAME=value" each; null passes this process's on.
    const std::vector<std::string>* Environment = nullptr;
    std::string Folder;  // host folder the child starts in; empty: this process's
    int Output = 1;  // descriptor that becomes the child's standard output; -1: none
    int ErrorOutput = 2;  // the same for its standard error
    // Called with true just before this process stops after the child (see
    // FollowStoppedChild), with false once it goes on; null: nothing to do.
    void (*StepAside)(bool stopping) = nullptr;
};

// A command tail cut at runs of blanks and tabs, no quoting.
std::vector<std::string> TailWords(std::string_view tail);

// Runs the child to its end. Ctrl-C and Ctrl-\ at the terminal are the
// child's while it runs, and so is Ctrl-Z: this process stops only once the
// child has stopped (FollowStoppedChild). Signals this process ignores stay
// ignored in the child, all others start at their defaults, and none is
// blocked. Returns 0 with the exit status (128 + N for a child ended by
// signal N), or the errno that kept it from starting.
int SpawnAndWait(const ChildStart& child, int& exitStatus);

// A waiting parent stops only after its child: a shell watches only its own
// child, and one that saw the parent stopped first would take the terminal
// back while the child, still running, was giving it back, and a `fg` could
// then come before the child had stopped, leaving it stopped for good. Given
// the `status` of a child stopped by job control (SIGTSTP, SIGTTIN, SIGTTOU;
// waitpid with WUNTRACED), this process stops with the same signal; when it
// goes on, so does the child. The caller keeps SIGTSTP from stopping it at
// once (a handler, not SIG_IGN, which a child would inherit). `stepAside`,
// when given, is called with true just before the stop and with false once
// this process goes on.
void FollowStoppedChild(pid_t child, int status, void (*stepAside)(bool stopping) = nullptr);
// That handler: a Ctrl-Z reaches the child too, and the stop follows from it.
void LetChildStopFirst(int);

// A child left to run beside this process: started in a process group of
// its own, so the keys that signal the terminal's job (Ctrl-C, Ctrl-\,
// Ctrl-Z) never reach it, with its standard input on /dev/null and the
// signals that end or stop a process at their defaults. One still running
// when this process exits is sent SIGTERM.
struct BackgroundChild {
    pid_t Pid = -1;  // -1: none
};

// Starts the child without waiting for it (its Output and ErrorOutput as
// SpawnAndWait takes them; StepAside is not used). Returns 0, or the errno
// that kept it from starting.
int StartInBackground(const ChildStart& child, BackgroundChild& started);
// Whether the child has ended, asked without waiting; once it has, its exit
// status as SpawnAndWait gives it, and `child` is none again.
bool BackgroundChildEnded(BackgroundChild& child, int& exitStatus);
// Ends the child with SIGTERM and waits for it to go.
void StopBackgroundChild(BackgroundChild& child);
