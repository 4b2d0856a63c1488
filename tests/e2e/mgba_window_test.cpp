// mGBA's window on an X display of the test's own (Xvfb) with no audio
// device at all: the game shows in the window, and closing the window ends
// the run with the save kept, through Cartix and from the adapter alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>

#include "support/archives.h"
#include "support/e2e.h"
#include "support/picturecart.h"

// Last: its macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

// Sends the window the close a window manager sends when its close button
// is pressed (WM_DELETE_WINDOW). libX11 is opened here rather than linked,
// as only this test needs it.
bool CloseAsTheWindowManagerDoes(const std::string& display, unsigned long window) {
    void* x = dlopen("libX11.so.6", RTLD_NOW);
    if (!x) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x, "XOpenDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x, "XInternAtom"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x, "XFlush"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x, "XCloseDisplay"));
    Display* d = open && atom && send && flush && close ? open(display.c_str()) : nullptr;
    if (!d) {
        dlclose(x);
        return false;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = send(d, window, False, NoEventMask, &event) != 0;
    flush(d);
    close(d);
    dlclose(x);
    return sent;
}

// An X display of its own, black behind every window, and no sound server
// or sound card reachable from the programs the test starts.
struct MgbaWindowTest : ::testing::Test {
    DriveTree Tree;
    std::string Games, Display;
    std::map<std::string, std::string> Env;
    pid_t Xvfb = 0;

    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (ShellOutput(std::string("command -v ") + tool).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        Xvfb = fork();
        if (Xvfb == 0) {
            close(ready[0]);
            setpgid(0, 0);
            std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-br",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        Display = ":" + number;

        // Sound on, so the adapter has to find out whether a device opens.
        Games = LayOutGamesTree(Tree, ConfigFileBytes({.SoundOn = true, .Volume = 15}));
        Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-mgba");
        fs::create_directories(Tree.Root + "/home");
        Env = {{"DISPLAY", Display},
               {"WAYLAND_DISPLAY", ""},
               {"CARTIX_MGBA", ""},
               {"CARTIX_MGBA_UI", ""},
               {"CARTIX_MGBA_SECONDS", ""},
               {"SDL_VIDEODRIVER", ""},
               {"SDL_AUDIODRIVER", ""},
               {"PULSE_SERVER", "unix:" + Tree.Root + "/no-pulse"},
               {"PIPEWIRE_REMOTE", Tree.Root + "/no-pipewire"},
               {"ALSA_CONFIG_PATH", Tree.Root + "/no-alsa.conf"},
               {"XDG_STATE_HOME", ""},
               {"XDG_RUNTIME_DIR", ""},
               {"HOME", Tree.Root + "/home"},
               {"XDG_CONFIG_HOME", Tree.Root + "/home"}};
        WriteHostFile(Tree.Root + "/no-alsa.conf", "");
    }
    void TearDown() override {
        // Whatever a failed run left running on the tree (an adapter, an
        // mGBA that waits for ever) goes, so that no failure hangs the suite.
        for (auto& e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (ReadHostFile(e.path().string() + "/cmdline").find(Tree.Root + "/") != std::string::npos)
                kill(std::stoi(name), SIGKILL);
        }
        if (Xvfb > 0) {
            kill(-Xvfb, SIGTERM);
            waitpid(Xvfb, nullptr, 0);
        }
    }
    std::string X(const std::string& command) { return ShellOutput("DISPLAY=" + Display + " " + command); }
    // mGBA's window, once it is there; 0 when it does not come. The wait is
    // long: beside the whole suite, the sanitizer build's included, a window
    // took more than 20 s to come.
    unsigned long Window() {
        std::string id;
        WaitFor([&] { return !(id = X("xdotool search --name '^mGBA' 2>/dev/null")).empty(); }, 90);
        return id.empty() ? 0 : std::stoul(id);
    }
    // How many colours a picture of the whole display holds.
    int Colours() {
        std::string n = X("import -window root -format %k info: 2>/dev/null");
        return n.empty() ? 0 : std::stoi(n);
    }
    void PictureArchive() {
        MakeZip(Games + "/PICTURE.ZIP", {{"PICTURE.GB", MakePictureCart("PICTURE", PictureMotion::Still)}});
    }
};

TEST_F(MgbaWindowTest, EnterOnACartShowsTheGameAndClosingTheWindowReturnsWithTheSavePacked) {
    PictureArchive();
    const std::string build = "<Enter><Enter><Enter><Enter>";
    RunOptions o;
    o.Keys = "<Enter>" + build + "<Down><Enter>" + build + "<Esc>";
    o.Env = Env;
    o.TimeoutSeconds = 240;
    auto cartix = std::async(std::launch::async, [&] { return RunCartix(Tree, o); });
    unsigned long window = Window();
    ASSERT_NE(window, 0u);
    // The game's two halves, black and white, on the black display.
    EXPECT_TRUE(WaitFor([&] { return Colours() > 1; }, 90));
    // A close that reaches mGBA before it looks at its window's events may
    // go unseen: a user clicks again, and so does the test, while the window
    // is there.
    EXPECT_TRUE(CloseAsTheWindowManagerDoes(Display, window));
    for (int click = 1; click < 3 && cartix.wait_for(std::chrono::seconds(10)) != std::future_status::ready; ++click)
        CloseAsTheWindowManagerDoes(Display, window);
    RunResult r = cartix.get();
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    // One short line about the sound, and nothing of the audio library's.
    EXPECT_EQ(r.Stderr, "emulator-mgba: no audio device opens here; the game plays without sound\n");
    std::string save = ZipMember(Games + "/PICTURE.ZIP", "PICTURE.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"PICTURE.ZIP", "cartix.dsc"}));
}

// The window gone another way (destroyed, as `xdotool windowclose` does)
// ends mGBA too, which says so; the save is kept. Without sound no device
// is needed, and nothing is said about it.
TEST_F(MgbaWindowTest, AWindowDestroyedEndsTheRunWithTheSaveKept) {
    WriteHostFile(Games + "/PICTURE.GB", MakePictureCart("PICTURE", PictureMotion::Still));
    RunOptions o;
    o.Args = {"-sound", "0", "PICTURE.GB"};
    o.HostCwd = Games;
    o.Env = Env;
    o.TimeoutSeconds = 240;
    auto adapter = std::async(std::launch::async, [&] { return RunHeadless(Tree, BuiltProgram("emulator-mgba"), o); });
    unsigned long window = Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(WaitFor([&] { return Colours() > 1; }, 90));
    X("xdotool windowclose " + std::to_string(window));
    RunResult r = adapter.get();
    EXPECT_EQ(r.ExitCode, 1) << r.Stderr;
    EXPECT_NE(r.Stderr.find("emulator-mgba: mgba ended with status 1; the save it wrote is kept\n"), std::string::npos)
        << r.Stderr;
    EXPECT_EQ(r.Stderr.find("audio"), std::string::npos) << r.Stderr;
    std::string save = ReadHostFile(Games + "/PICTURE.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
}

}  // namespace
