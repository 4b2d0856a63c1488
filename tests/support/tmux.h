// A real terminal for tests: a tmux server of the test's own with one
// 100x30 pane, killed when the object goes.
#pragma once

#include <string>

struct TmuxSession {
    std::string Tmux;  // the tmux command line naming this server, ending in a blank

    explicit TmuxSession(const std::string& name);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    static bool Installed();
    // Runs the shell command line `command` in a new 100x30 pane.
    void Start(const std::string& command) const;
    // The pane's text, with its colour escapes when asked.
    std::string Pane(bool escapes = false) const;
    // Waits (polling) until the pane shows `text`, at most `seconds`.
    bool WaitForPane(const std::string& text, double seconds = 10) const;
    // tmux send-keys with `arguments` as a shell reads them: key names, or
    // -l and literal text.
    void Send(const std::string& arguments) const;
};

// Cartix's catalogue build waits for a line four times: its three listings
// and the list of what the description file keeps. Once the first listing
// is on the pane of the tmux command line `tmux`, cartix alone reads the
// keyboard, so the four Enters are typed ahead: a count, never one more
// that would reach the browser and start the selected cart again. True once
// the browser is drawn.
bool EnterThroughTheBuild(const std::string& tmux);

// The script a pane runs to watch a program in the terminal, written as
// `folder`/run.sh, whose path it returns: it notes the terminal's modes in
// `folder`/stty.before, runs the shell lines `run`, prints "EXIT=" and
// their status, runs the shell lines `after` (more looks at the terminal;
// none when empty), notes the modes again in `folder`/stty.after and waits
// `linger` seconds, so that the pane stays to be read.
std::string WriteTerminalRun(const std::string& folder, const std::string& run, const std::string& after = "",
                             int linger = 60);
// Waits for the modes noted after the run, and expects them to be those
// noted before it.
void ExpectTerminalModesKept(const std::string& folder);
