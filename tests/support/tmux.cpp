// A tmux server of the test's own, driven through its command line.
#include "support/tmux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/e2e.h"

namespace {
// Servers are numbered over the whole process: a name used again could reach
// the earlier server while it is still going away, and go with it.
int Servers = 0;

bool PaneShows(const std::string& tmux, const std::string& text, double seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (ShellOutput(tmux + "capture-pane -p").find(text) != std::string::npos) return true;
        usleep(20000);
    }
    return false;
}
}  // namespace

TmuxSession::TmuxSession(const std::string& name)
    : Tmux("tmux -L " + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++Servers) + " ") {}

TmuxSession::~TmuxSession() { ShellOutput(Tmux + "kill-server 2>/dev/null"); }

bool TmuxSession::Installed() { return !ShellOutput("command -v tmux").empty(); }

void TmuxSession::Start(const std::string& command) const {
    ShellOutput(Tmux + "-f /dev/null new-session -d -x 100 -y 30 " + Quoted(command));
}

std::string TmuxSession::Pane(bool escapes) const {
    return ShellOutput(Tmux + "capture-pane -p" + (escapes ? " -e" : ""));
}

bool TmuxSession::WaitForPane(const std::string& text, double seconds) const { return PaneShows(Tmux, text, seconds); }

void TmuxSession::Send(const std::string& arguments) const { ShellOutput(Tmux + "send-keys " + arguments); }

bool EnterThroughTheBuild(const std::string& tmux) {
    if (!PaneShows(tmux, "numfiles-", 20)) return false;
    ShellOutput(tmux + "send-keys Enter Enter Enter Enter");
    return PaneShows(tmux, "Current Command Line =", 20);
}

std::string WriteTerminalRun(const std::string& folder, const std::string& run, const std::string& after, int linger) {
    std::filesystem::remove(folder + "/stty.after");
    const std::string script = folder + "/run.sh";
    WriteHostFile(script,
                  "stty -g > " + Quoted(folder + "/stty.before") + "\n" + run + "\necho \"EXIT=$?\"\n" +
                      (after.empty() ? "" : after + "\n") +
                      // Written whole, then named: a test that sees the file reads it all.
                      "stty -g > " + Quoted(folder + "/stty.part") + " && mv " + Quoted(folder + "/stty.part") + " " +
                      Quoted(folder + "/stty.after") + "\nsleep " + std::to_string(linger) + "\n");
    return script;
}

void ExpectTerminalModesKept(const std::string& folder) {
    const std::string after = folder + "/stty.after";
    ASSERT_TRUE(WaitFor([&] { return access(after.c_str(), F_OK) == 0; })) << "the modes after the run were not noted";
    EXPECT_EQ(ReadHostFile(folder + "/stty.before"), ReadHostFile(after));
}
