// The preview pane's cost to the browser, measured from the terminal's side:
// cartix runs in a 170x80 pseudo-terminal on a folder of 2,000 cart
// archives, with the pane (its cache empty, so cartix-preview works beside
// it) and without it (CARTIX_PREVIEW=off), side by side in one run. Down is
// held through the whole list (a key every 30 ms, a fast repeat); each key's
// redraw is the time from the key's bytes written to the last byte of the
// answer (the answer is over once 3 ms pass without a byte). Then single
// keys a quarter of a second apart, the pane reading and drawing pictures
// and the maker making them in between, measured the same way; and how soon
// the pane shows the picture once the held key is let go. Prints figures;
// asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "timing.h"

namespace {

const int Carts = std::getenv("PANE_CARTS") ? std::atoi(std::getenv("PANE_CARTS")) : 2000;
const double HeldGap = 0.030;  // between a held key's repeats
const double SingleGap = 0.250;  // between keys pressed one by one
const int SingleKeys = 40;
const double Quiet = 0.003;  // without a byte: the answer is over

struct Session {
    pid_t Pid = -1;
    int Master = -1;
    std::string Seen;  // everything read so far

    // Reads what comes within `seconds`; returns when it has, or at once
    // after `quiet` seconds without a byte once something came (0: never).
    // The time of the last byte read.
    double Read(double seconds, double quiet = 0) {
        double end = Now() + seconds, last = 0;
        bool any = false;
        for (;;) {
            double now = Now();
            double wait = end - now;
            if (any && quiet > 0) wait = std::min(wait, last + quiet - now);
            if (wait <= 0) break;
            pollfd p{Master, POLLIN, 0};
            int r = poll(&p, 1, std::max(1, static_cast<int>(wait * 1000 + 0.5)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                if (any && quiet > 0 && Now() >= last + quiet) break;
                continue;
            }
            char buffer[65536];
            ssize_t n = read(Master, buffer, sizeof buffer);
            if (n <= 0) break;
            Seen.append(buffer, static_cast<std::size_t>(n));
            last = Now();
            any = true;
        }
        return last;
    }
    // Reads until `text` has come, at most `seconds`.
    bool ReadUntil(const std::string& text, double seconds) {
        double end = Now() + seconds;
        while (Seen.find(text) == std::string::npos && Now() < end) Read(0.05);
        return Seen.find(text) != std::string::npos;
    }
};

Session StartCartix(const DriveTree& tree, const std::string& cache, bool pane) {
    Session s;
    winsize size{};
    size.ws_col = 170;
    size.ws_row = 80;
    s.Pid = forkpty(&s.Master, nullptr, nullptr, &size);
    if (s.Pid == 0) {
        if (chdir(tree.Host('C').c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("CARTIX_DRIVES", tree.Mapping().c_str(), 1);
        setenv("CARTIX_QUICK", "1", 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        pane ? unsetenv("CARTIX_PREVIEW") : setenv("CARTIX_PREVIEW", "off", 1);
        for (const char* v : {"COLORTERM", "CARTIX_CONSOLE", "CARTIX_PREVIEW_SECONDS"}) unsetenv(v);
        std::string program = BuiltProgram("cartix");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return s;
}

void Stop(Session& s) {
    if (write(s.Master, "\x1b", 1) < 0) std::perror("write");
    s.Read(2.0, 0.5);
    kill(s.Pid, SIGTERM);
    waitpid(s.Pid, nullptr, 0);
    close(s.Master);
}

struct Figures {
    std::vector<double> Held, Single;  // seconds a key
    double HeldBytes = 0, SingleBytes = 0;  // a key, in its answer
    double HeldAllBytes = 0;  // a key, everything written while Down is held
    double CatchUp = -1;  // from the held key's last answer to the pane's picture
};

// The time from writing `key` to the end of its answer, `gap` after the last key.
double Press(Session& s, const char* key, double& bytes) {
    std::size_t before = s.Seen.size();
    double sent = Now();
    if (write(s.Master, key, 3) != 3) return 0;
    double last = s.Read(1.0, Quiet);
    bytes += static_cast<double>(s.Seen.size() - before);
    return last > sent ? last - sent : 0;
}

Figures Measure(const DriveTree& tree, bool pane) {
    std::string cache = tree.Root + "/cache-" + std::to_string(Now());
    Session s = StartCartix(tree, cache, pane);
    Figures f;
    if (!s.ReadUntil("Current Command Line", 300)) {
        std::fprintf(stderr, "pane_bench: the browser did not come\n");
        Stop(s);
        return f;
    }
    s.Read(1.0);
    const char* down = "\x1bOB";  // the keypad in application mode
    std::size_t holdStart = s.Seen.size();
    for (int i = 0; i < Carts; ++i) {
        double start = Now();
        f.Held.push_back(Press(s, down, f.HeldBytes));
        double next = start + HeldGap;
        if (Now() < next) s.Read(next - Now());
    }
    f.HeldBytes /= Carts;
    f.HeldAllBytes = static_cast<double>(s.Seen.size() - holdStart) / Carts;
    // Let go: the pane catches up with the last cart.
    std::size_t at = s.Seen.size();
    double released = Now();
    if (pane) {
        while (Now() - released < 10 && s.Seen.find("\u2580", at) == std::string::npos) s.Read(0.01);
        if (s.Seen.find("\u2580", at) != std::string::npos) f.CatchUp = Now() - released;
    }
    s.Read(1.0);
    const char* up = "\x1bOA";
    for (int i = 0; i < SingleKeys; ++i) {
        double start = Now();
        f.Single.push_back(Press(s, up, f.SingleBytes));
        double next = start + SingleGap;
        if (Now() < next) s.Read(next - Now());
    }
    f.SingleBytes /= SingleKeys;
    Stop(s);
    return f;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void Report(const char* what, const std::vector<double>& off, const std::vector<double>& on, double offBytes,
            double onBytes) {
    double m0 = Quantile(off, 0.5), m1 = Quantile(on, 0.5), p0 = Quantile(off, 0.9), p1 = Quantile(on, 0.9);
    std::printf("%-22s off: median %.2f ms, 90%% %.2f ms, max %.2f ms, %.0f bytes a key\n", what, m0 * 1e3, p0 * 1e3,
                Quantile(off, 1) * 1e3, offBytes);
    std::printf("%-22s on:  median %.2f ms, 90%% %.2f ms, max %.2f ms, %.0f bytes a key\n", "", m1 * 1e3, p1 * 1e3,
                Quantile(on, 1) * 1e3, onBytes);
    std::printf("%-22s ratio on/off: median %.2f, 90%% %.2f\n", "", m0 > 0 ? m1 / m0 : 0, p0 > 0 ? p1 / p0 : 0);
}

}  // namespace

int main() {
    DriveTree tree;
    std::string games = LayOutGamesTree(tree);
    // Carts that really run, each titled apart, so each has a picture of
    // its own to make.
    std::string made = ShellOutput("cd " + Quoted(games) + " && seq -f 'P%07g' 0 " + std::to_string(Carts - 1) +
                                   " | xargs -P \"$(nproc)\" -I{} sh -c '" + BuiltProgram("cartgen") +
                                   " {}.GB \"CART {}\" 3 32768 picture && " + BuiltProgram("pkzip") +
                                   " -mex {}.ZIP {}.GB >/dev/null' && ls | grep -c ZIP");
    std::printf("cartix in a 170x80 pseudo-terminal, %d cart archives (%s made), Down held through all of them\n",
                Carts, made.substr(0, made.find('\n')).c_str());
    Figures off = Measure(tree, false);
    Figures on = Measure(tree, true);
    Report("held Down, every 30 ms", off.Held, on.Held, off.HeldBytes, on.HeldBytes);
    std::printf("%-22s all written while held: off %.0f, on %.0f bytes a key\n", "", off.HeldAllBytes, on.HeldAllBytes);
    Report("single Up, 250 ms apart", off.Single, on.Single, off.SingleBytes, on.SingleBytes);
    if (on.CatchUp >= 0)
        std::printf("the pane shows the last cart's picture %.0f ms after the keys stop\n", on.CatchUp * 1e3);
    else std::printf("the pane did not show the last cart's picture within 10 s of the keys stopping\n");
    return 0;
}
