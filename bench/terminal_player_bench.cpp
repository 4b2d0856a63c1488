// Playing in the terminal, measured from the terminal's side: emulator-mgba
// runs a picture cart in a 170x80 pseudo-terminal with 24-bit colour, and
// this end counts what reaches it (frames by their synchronized-output
// marks, bytes), the player's CPU time (wait4) and the frames the cart
// itself counted in its save. Prints figures; asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/e2e.h"
#include "support/picturecart.h"
#include "timing.h"

namespace fs = std::filesystem;

namespace {

const double Warmup = 2.0;  // seconds before the steady window opens
const double Window = 6.0;  // its length
const double GameBoyRate = 4194304.0 / 70224.0;

struct Figures {
    double FramesPerSecond = 0;  // reaching the terminal, in the window
    double BytesPerFrame = 0;  // in the window
    double BytesPerSecond = 0;  // in the window
    double EmulatedPerSecond = 0;  // frames the cart counted, in the window
    double CpuShare = 0;  // of one core, over the whole run
};

// The frame counter (save bytes 4 and 5) of the save the player works on.
int CartFrames(const std::string& tmp) {
    for (auto& e : fs::directory_iterator(tmp)) {
        std::string save = ReadHostFile(e.path().string() + "/cart.sav");
        if (save.size() == 0x2000)
            return static_cast<unsigned char>(save[4]) | static_cast<unsigned char>(save[5]) << 8;
    }
    return -1;
}

// One run of the picture cart moving as `motion`; the terminal takes at most
// `rate` bytes a second (0: as fast as the pseudo-terminal goes).
Figures Measure(PictureMotion motion, double rate = 0) {
    DriveTree tree;
    std::string games = tree.Root + "/games", tmp = tree.Root + "/tmp";
    fs::create_directories(games);
    fs::create_directories(tmp);
    WriteHostFile(games + "/PICTURE.GB", MakePictureCart("PICTURE", motion));
    std::string program = BuiltProgram("emulator-mgba");

    int master = -1;
    winsize size{};
    size.ws_col = 170;
    size.ws_row = 80;
    double start = Now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (chdir(games.c_str()) != 0) _exit(126);
        setenv("COLORTERM", "truecolor", 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("CARTIX_MGBA_UI", "terminal", 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        for (const char* v : {"CARTIX_DRIVES", "CARTIX_MGBA_SECONDS", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
        execl(program.c_str(), program.c_str(), "-sound", "0", "PICTURE.GB", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        std::perror("forkpty");
        return {};
    }

    const std::string mark = "\x1b[?2026l", query = "\x1b[c";
    std::string tail;  // the last bytes of the previous read, for marks cut in two
    long bytes = 0, frames = 0, windowBytes = 0, windowFrames = 0;
    int framesAtOpen = -1, framesAtClose = -1;
    bool stopped = false;
    for (;;) {
        double t = Now() - start;
        if (framesAtOpen < 0 && t >= Warmup) {
            framesAtOpen = CartFrames(tmp);
            windowBytes = bytes;
            windowFrames = frames;
        }
        if (!stopped && t >= Warmup + Window) {
            framesAtClose = CartFrames(tmp);
            windowBytes = bytes - windowBytes;
            windowFrames = frames - windowFrames;
            kill(pid, SIGTERM);
            stopped = true;
        }
        pollfd wait{master, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(master, buffer, rate > 0 ? 16384 : sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the player has gone
        std::string seen = tail + std::string(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = 0; (at = seen.find(mark, at)) != std::string::npos; at += mark.size())
            if (at + mark.size() > tail.size()) ++frames;
        // The device-attributes query: answered as a terminal without the
        // keyboard protocol does.
        for (std::size_t at = 0; (at = seen.find(query, at)) != std::string::npos; at += query.size())
            if (at + query.size() > tail.size() && write(master, "\x1b[?62;22c", 9) < 0) break;
        bytes += n;
        tail = seen.substr(seen.size() > 8 ? seen.size() - 8 : 0);
        if (double ahead = rate > 0 ? bytes / rate - (Now() - start) : 0; ahead > 0)
            usleep(static_cast<useconds_t>(ahead * 1e6));
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    double wall = Now() - start;
    close(master);

    Figures f;
    f.FramesPerSecond = windowFrames / Window;
    f.BytesPerFrame = windowFrames > 0 ? static_cast<double>(windowBytes) / windowFrames : 0;
    f.BytesPerSecond = windowBytes / Window;
    f.EmulatedPerSecond =
        framesAtOpen >= 0 && framesAtClose >= 0 ? ((framesAtClose - framesAtOpen) & 0xFFFF) / Window : 0;
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.CpuShare = cpu / wall;
    return f;
}

}  // namespace

int main() {
    std::printf(
        "emulator-mgba in a 170x80 pseudo-terminal with 24-bit colour; a steady window of %.0f s after %.0f s\n",
        Window, Warmup);
    Figures scroll = Measure(PictureMotion::Scroll);
    std::printf(
        "scroll cart:  %.1f frames/s reach the terminal (target >= 59), %.0f bytes a frame (target <= 8000),\n"
        "              player CPU %.1f%% of one core (target <= 15%%), cart at %.1f frames/s\n",
        scroll.FramesPerSecond, scroll.BytesPerFrame, scroll.CpuShare * 100, scroll.EmulatedPerSecond);
    Figures still = Measure(PictureMotion::Still);
    std::printf("still cart:   %.0f bytes/s once drawn (target < 2000), player CPU %.1f%% of one core\n",
                still.BytesPerSecond, still.CpuShare * 100);
    // A terminal that takes 8 MB a second, about what tmux does: most of
    // these frames cannot reach it.
    Figures busy = Measure(PictureMotion::Busy, 8e6);
    std::printf(
        "busy cart:    %.1f frames/s reach a terminal taking 8 MB/s (%.0f bytes a frame), cart at %.1f frames/s\n"
        "              (full speed %.2f), player CPU %.1f%% of one core\n",
        busy.FramesPerSecond, busy.BytesPerFrame, busy.EmulatedPerSecond, GameBoyRate, busy.CpuShare * 100);
    return 0;
}
