// Playing in the terminal, as a user meets it in tmux: the picture's cells
// and colours read back from the pane, x held by repeats, the save counted,
// the terminal given back after Esc, a hang-up and SIGKILL, and a cart run
// from Cartix in the same terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"
#include "support/picturecart.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A cell as the pane shows it: its glyph and its colours (0xRRGGBB, -1 for
// the terminal's default).
struct PaneCell {
    std::string Glyph;
    long Foreground = -1, Background = -1;
};

// The cells of `capture-pane -p -e -N`, row by row: the SGR sequences
// followed through, every other character one cell.
std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
    std::vector<std::vector<PaneCell>> rows(1);
    long fg = -1, bg = -1;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = text.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::vector<long> p;
                std::string params = text.substr(i + 2, end - i - 2);
                for (std::size_t a = 0; a <= params.size();) {
                    std::size_t b = std::min(params.find(';', a), params.size());
                    p.push_back(b > a ? std::stol(params.substr(a, b - a)) : 0);
                    a = b + 1;
                }
                for (std::size_t k = 0; k < p.size(); ++k) {
                    long* target = p[k] == 38 ? &fg : p[k] == 48 ? &bg : nullptr;
                    if (target && k + 4 < p.size() && p[k + 1] == 2) {
                        *target = (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
                        k += 4;
                    } else if (target && k + 2 < p.size() && p[k + 1] == 5) {
                        *target = 0x1000000 + p[k + 2];  // an indexed colour, told apart
                        k += 2;
                    } else if (p[k] == 0) {
                        fg = bg = -1;
                    } else if (p[k] == 39) {
                        fg = -1;
                    } else if (p[k] == 49) {
                        bg = -1;
                    }
                }
            }
            i = end + 1;
        } else {
            std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            rows.back().push_back({text.substr(i, length), fg, bg});
            i += length;
        }
    }
    return rows;
}

const std::string HalfBlock = "\u2580";
// In a 170x80 pane the full-size picture (160x72 cells) stands at column 5,
// row 3 (counted from 0): these cells are inside its left and right halves.
const int SampleRow = 3 + 36, LeftColumn = 5 + 40, RightColumn = 5 + 120;

class TerminalPlay : public ::testing::Test {
protected:
    DriveTree Tree;
    std::string Tmux;  // the tmux of the latest pane
    // Counted over the whole process: a server name used again could reach
    // the earlier server while it is still going away, and go with it.
    static inline int Panes = 0;
    // The adapter's state folder, and the runs' private folders in it.
    std::string Games, State, Runs;

    void SetUp() override {
        if (ShellOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        Games = Tree.Root + "/games";
        State = Tree.Root + "/state";
        Runs = State + "/cartix/emulator-mgba";
        fs::create_directories(Games);
    }
    bool NoRunsLeft() const { return !fs::exists(Runs) || fs::is_empty(Runs); }
    void TearDown() override {
        if (!Tmux.empty()) ShellOutput(Tmux + "kill-server 2>/dev/null");
    }

    // A 170x80 pane with 24-bit colour and no display runs `command` in
    // `folder` (its process id kept in PID), then reports its exit status
    // and the terminal modes before and after (stty.after, and read.err:
    // what reading the terminal said). Each pane has a tmux server
    // of its own, the one before ended.
    void StartPane(const std::string& folder, const std::string& command) {
        NewServer();
        std::string script = WriteTerminalRun(
            Tree.Root,
            "cd " + Quoted(folder) + "\n" + PlayerEnvironment() + " sh -c 'echo $$ > " + Tree.Root + "/pid; exec " +
                command + "'",
            // A read fails at once where the terminal was left non-blocking.
            "timeout --foreground 0.3 head -c 1 > /dev/null 2> " + Quoted(Tree.Root + "/read.err"), 120);
        ShellOutput(Tmux + "-f /dev/null new-session -d -x 170 -y 80 'sh " + script + "'");
    }
    // The player on PICTURE.GB of the games folder, with `options`.
    void StartPlayer(const std::string& options = "") {
        StartPane(Games, BuiltProgram("emulator-mgba") + " -sound 0 " + options + " PICTURE.GB");
    }
    void PictureCart(PictureMotion motion = PictureMotion::Still) {
        WriteHostFile(Games + "/PICTURE.GB", MakePictureCart("PICTURE", motion));
    }
    std::string Pane() { return ShellOutput(Tmux + "capture-pane -p"); }
    std::vector<std::vector<PaneCell>> Cells() { return ParsePane(ShellOutput(Tmux + "capture-pane -p -e -N")); }
    // The colours of the left and the right sample cell, both halves of each
    // the same; -2 when a cell is no half block of one colour.
    std::pair<long, long> Halves() {
        auto rows = Cells();
        auto colour = [&](int column) -> long {
            if (static_cast<int>(rows.size()) <= SampleRow || static_cast<int>(rows[SampleRow].size()) <= column)
                return -2;
            const PaneCell& c = rows[SampleRow][column];
            return c.Glyph == HalfBlock && c.Foreground == c.Background ? c.Foreground : -2;
        };
        return {colour(LeftColumn), colour(RightColumn)};
    }
    bool WaitForHalves(long left, long right, double seconds = 20) {
        return WaitFor([&] { return Halves() == std::pair{left, right}; }, seconds);
    }
    bool WaitForPane(const std::string& text, double seconds = 20) {
        return WaitFor([&] { return Pane().find(text) != std::string::npos; }, seconds);
    }
    void Keys(const std::string& keys) { ShellOutput(Tmux + "send-keys " + keys); }
    // After the run the pane's shell found the terminal as it was: the same
    // modes, input blocking, the main screen and the cursor shown.
    void ExpectTerminalAsItWas() {
        ExpectTerminalModesKept(Tree.Root);
        EXPECT_EQ(ReadHostFile(Tree.Root + "/read.err"), "");
        EXPECT_EQ(ShellOutput(Tmux + "display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    }
    pid_t Pid() { return static_cast<pid_t>(std::stoi(ReadHostFile(Tree.Root + "/pid"))); }
    std::string SaveBytes() { return ReadHostFile(Games + "/PICTURE.SAV"); }
    // A save of the picture cart that has booted `boots` times.
    void OldSave(int boots) {
        std::string save(0x2000, '\0');
        save[0] = static_cast<char>(boots);
        WriteHostFile(Games + "/PICTURE.SAV", save);
    }
    static int Counter(const std::string& save, std::size_t at) {
        return save.size() < at + 2
            ? -1
            : static_cast<unsigned char>(save[at]) | static_cast<unsigned char>(save[at + 1]) << 8;
    }
    // The save the player works on in its private folder.
    std::string WorkingSave() {
        if (!fs::exists(Runs)) return "";
        for (auto& e : fs::directory_iterator(Runs)) {
            std::string save = ReadHostFile(e.path().string() + "/cart.sav");
            if (save.size() == 0x2000) return save;
        }
        return "";
    }
    // The tmux server of the next pane, the one before ended.
    void NewServer() {
        if (!Tmux.empty()) ShellOutput(Tmux + "kill-server 2>/dev/null");
        Tmux = "tmux -L cartix-play-" + std::to_string(getpid()) + "-" + std::to_string(++Panes) + " ";
    }
    // What the player runs with: no display, none of the adapter's own
    // settings from outside, 24-bit colour, its private folders under State.
    std::string PlayerEnvironment() const {
        return "env -u DISPLAY -u WAYLAND_DISPLAY -u CARTIX_MGBA_UI -u CARTIX_MGBA_SECONDS -u SDL_VIDEODRIVER "
               "COLORTERM=truecolor TERM=tmux-256color XDG_STATE_HOME=" +
            Quoted(State);
    }
    // An interactive shell in a pane of its own, as a login gives one, runs
    // the player on PICTURE.GB as a job.
    void PlayFromAShell() {
        NewServer();
        ShellOutput(Tmux + "-f /dev/null new-session -d -x 170 -y 80 " +
                    Quoted(PlayerEnvironment() + " PS1=ready\\$ bash --norc --noprofile -i"));
        ASSERT_TRUE(WaitForPane("ready$")) << Pane();
        ShellOutput(Tmux + "send-keys -l " +
                    Quoted("cd " + Quoted(Games) + "; " + BuiltProgram("emulator-mgba") + " -sound 0 PICTURE.GB") +
                    " \\; send-keys Enter");
    }
    bool AlternateScreen() { return ShellOutput(Tmux + "display -p '#{alternate_on}'") == "1\n"; }
    // Waits until the player has booted the cart once more than `boots` and
    // run `frames` frames since.
    bool WaitForRun(int boots, int frames) {
        return WaitFor([&] {
            std::string save = WorkingSave();
            return !save.empty() && save[0] == boots + 1 && Counter(save, 4) >= frames;
        });
    }
};

const long Black = 0x000000, White = 0xFFFFFF, Green = 0x00FF00, Blue = 0x0000FF;

}  // namespace

TEST_F(TerminalPlay, PicturePressedKeysSaveAndTheTerminalGivenBack) {
    PictureCart();
    StartPlayer();
    // The cart's shade 3 on the left and shade 0 on the right, in the
    // emulator's own grey.
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    EXPECT_NE(Pane().find(" PICTURE  "), std::string::npos) << Pane();
    EXPECT_EQ(ShellOutput(Tmux + "display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");

    // x as a held key repeats, 30 times a second: the cart inverts its
    // palette while A is held.
    bool inverted = false;
    auto start = Clock::now();
    for (int i = 0; i < 60; ++i) {
        Keys("x");
        if (i % 6 == 5 && Halves() == std::pair{White, Black}) inverted = true;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(33 * (i + 1)));
    }
    auto last = Clock::now();
    EXPECT_TRUE(inverted || Halves() == (std::pair{White, Black})) << Pane();
    ASSERT_TRUE(WaitForHalves(Black, White, 5)) << Pane();
    EXPECT_LT(SecondsSince(last), 0.5);

    Keys("Escape");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    ExpectTerminalAsItWas();
    // A first boot on a fresh save; frames with A held counted.
    std::string save = SaveBytes();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_GT(Counter(save, 2), 0);
    EXPECT_GT(Counter(save, 4), Counter(save, 2));
    EXPECT_EQ(ShellOutput("ls " + Quoted(Games)), "PICTURE.GB\nPICTURE.SAV\n");
    EXPECT_TRUE(NoRunsLeft());

    // A second run counts a second boot.
    StartPlayer();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    Keys("Escape");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    EXPECT_EQ(SaveBytes()[0], 2);
}

TEST_F(TerminalPlay, ResizedThePictureIsRefittedAndTooSmallPauses) {
    PictureCart();
    StartPlayer();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    // Below 40x19 the game pauses with a message.
    ShellOutput(Tmux + "resize-window -x 39 -y 30");
    ASSERT_TRUE(WaitForPane("The terminal is 39x30;\nthe game needs at least 40x19.\nPaused until it is larger."))
        << Pane();
    int frames = Counter(WorkingSave(), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Counter(WorkingSave(), 4), frames);
    // At 80x25 the picture is 53 cells wide, 24 high, from column 13.
    ShellOutput(Tmux + "resize-window -x 80 -y 25");
    auto scaled = [&] {
        auto rows = Cells();
        if (rows.size() < 25) return false;
        int blocks = 0;
        for (const PaneCell& c : rows[12]) blocks += c.Glyph == HalfBlock;
        return blocks == 53 && rows[12][13].Glyph == HalfBlock && rows[12][13].Foreground == Black &&
            rows[12][60].Foreground == White && rows[23][13].Glyph == HalfBlock && rows[24][13].Glyph != HalfBlock;
    };
    EXPECT_TRUE(WaitFor(scaled)) << Pane();
    EXPECT_NE(Pane().find(" PICTURE  "), std::string::npos) << Pane();
    EXPECT_GT(Counter(WorkingSave(), 4), frames);
    Keys("Escape");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
}

// Ctrl-Z stops the whole job with the terminal as it was, and the shell
// takes it; fg brings the picture back.
TEST_F(TerminalPlay, CtrlZSuspendsTheJobAndFgRepaints) {
    PictureCart();
    PlayFromAShell();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    Keys("C-z");
    ASSERT_TRUE(WaitForPane("Stopped")) << Pane();
    EXPECT_EQ(ShellOutput(Tmux + "display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    int frames = Counter(WorkingSave(), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Counter(WorkingSave(), 4), frames);
    ShellOutput(Tmux + "send-keys -l fg \\; send-keys Enter");
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    EXPECT_EQ(ShellOutput(Tmux + "display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");
    Keys("Escape");
    ASSERT_TRUE(WaitFor([&] { return ShellOutput(Tmux + "display -p '#{alternate_on}'") == "0\n"; })) << Pane();
    ShellOutput(Tmux + "send-keys -l 'echo EXIT=$?' \\; send-keys Enter");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    EXPECT_EQ(SaveBytes()[0], 1);
}

// A picture that changes every frame, stopped and sent on twice: nothing of
// it reaches the shell's own screen, whatever the player was drawing when
// the stop came.
TEST_F(TerminalPlay, AfterCtrlZAndFgTheShellsScreenHoldsNoPicture) {
    PictureCart(PictureMotion::Busy);
    PlayFromAShell();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(WaitFor([&] { return AlternateScreen() && Pane().find(" fps") != std::string::npos; })) << Pane();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Keys("C-z");
        ASSERT_TRUE(WaitFor([&] { return !AlternateScreen() && Pane().find("Stopped") != std::string::npos; }))
            << Pane();
        std::string shell = Pane();
        EXPECT_EQ(shell.find(HalfBlock), std::string::npos) << shell;
        EXPECT_EQ(shell.find(" fps"), std::string::npos) << shell;
        ShellOutput(Tmux + "send-keys -l fg \\; send-keys Enter");
    }
    ASSERT_TRUE(WaitFor([&] { return AlternateScreen(); })) << Pane();
    Keys("Escape");
    ASSERT_TRUE(WaitFor([&] { return !AlternateScreen(); })) << Pane();
}

TEST_F(TerminalPlay, ColourOptionsColourThePicture) {
    const std::string options = "-c0 00FF00 -bc0 00FF00 -wc0 00FF00 -c3 0000FF -bc3 0000FF -wc3 0000FF";
    PictureCart();
    StartPlayer(options);
    ASSERT_TRUE(WaitForHalves(Blue, Green)) << Pane();
    Keys("C-c");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    // A terminal that does not say it has 24-bit colour gets the nearest of
    // the 256 xterm colours: 21 and 46.
    StartPane(Games, "env -u COLORTERM " + BuiltProgram("emulator-mgba") + " -sound 0 " + options + " PICTURE.GB");
    ASSERT_TRUE(WaitForHalves(0x1000000 + 21, 0x1000000 + 46)) << Pane();
    Keys("C-c");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
}

// An escape sequence cut off (Esc and "[", as Alt+[ sends them) is given up
// after a moment, so the key after it still counts.
TEST_F(TerminalPlay, ACutOffSequenceDoesNotSwallowTheNextKey) {
    PictureCart();
    StartPlayer();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    Keys("-H 1b 5b");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One press holds A for a while: the cart counts frames with A held.
    Keys("x");
    EXPECT_TRUE(WaitFor([&] { return Counter(WorkingSave(), 2) > 0; })) << Pane();
    Keys("C-c");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
}

// A display but no mgba installed: the terminal plays rather than nothing.
TEST_F(TerminalPlay, WithADisplayButNoMgbaTheTerminalPlays) {
    PictureCart();
    StartPane(Games,
              "env DISPLAY=:99 CARTIX_MGBA=/nowhere/mgba " + BuiltProgram("emulator-mgba") + " -sound 0 PICTURE.GB");
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    Keys("C-c");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
}

// The cart run's command line: the image alone, its options from the
// settings file beside it; CARTIX_MGBA_SECONDS ends the play.
TEST_F(TerminalPlay, TheSettingsFileAndItsCodesReachTheGame) {
    WriteHostFile(Games + "/BOOT.GB", MakeCartImage("BOOT", 0x03, 32768, BootCounterProgram()));
    WriteHostFile(Games + "/BOOT.CFG", "-sound 0\r\n-cheat " + GameGenieCode(CopiedRomAddress, 0x99) + "\r\n");
    StartPane(Games, "env CARTIX_MGBA_SECONDS=1 " + BuiltProgram("emulator-mgba") + " BOOT.GB");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    std::string save = ReadHostFile(Games + "/BOOT.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(static_cast<unsigned char>(save[1]), 0x99);
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(Games)), "BOOT.CFG\nBOOT.GB\nBOOT.SAV\n");
    EXPECT_TRUE(NoRunsLeft());
}

TEST_F(TerminalPlay, SigtermEndsThePlayerWithTheSaveKeptAndTheTerminalGivenBack) {
    PictureCart();
    OldSave(5);
    StartPlayer();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    ASSERT_TRUE(WaitForRun(5, 30));
    kill(Pid(), SIGTERM);
    ASSERT_TRUE(WaitForPane("EXIT=143")) << Pane();
    ExpectTerminalAsItWas();
    std::string save = SaveBytes();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 6);
    EXPECT_GE(Counter(save, 4), 30);
    EXPECT_TRUE(NoRunsLeft());
}

TEST_F(TerminalPlay, AHangUpEndsThePlayerAndKeepsTheSave) {
    PictureCart();
    OldSave(5);
    StartPlayer();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    ASSERT_TRUE(WaitForRun(5, 30));
    pid_t player = Pid();
    // The pane's terminal goes away, as when an SSH connection drops.
    auto closed = Clock::now();
    ShellOutput(Tmux + "kill-server");
    ASSERT_TRUE(WaitFor([&] { return !ProcessAlive(player); }, 10));
    EXPECT_LT(SecondsSince(closed), 2.0);
    std::string save = SaveBytes();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 6);
    EXPECT_GE(Counter(save, 4), 30);
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(Games)), "PICTURE.GB\nPICTURE.SAV\n");
    EXPECT_TRUE(NoRunsLeft());
}

TEST_F(TerminalPlay, SigkillLeavesTheOldSave) {
    PictureCart();
    OldSave(5);
    StartPlayer();
    ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
    ASSERT_TRUE(WaitForRun(5, 0));
    pid_t player = Pid();
    kill(player, SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !ProcessAlive(player); }, 10));
    std::string save = SaveBytes();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_TRUE(save[0] == 5 || save[0] == 6) << int(save[0]);
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(Games)), "PICTURE.GB\nPICTURE.SAV\n");
}

// The player itself crashing, or killed where it cannot give anything back:
// the adapter around it keeps the save it had written and gives the
// terminal back.
TEST_F(TerminalPlay, ThePlayerEndedBySignalLeavesANewerSaveAndTheTerminal) {
    PictureCart();
    for (int signal : {SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(signal);
        OldSave(5);
        StartPlayer();
        ASSERT_TRUE(WaitForHalves(Black, White)) << Pane();
        ASSERT_TRUE(WaitForRun(5, 30));
        pid_t adapter = Pid();
        std::vector<pid_t> children = ChildrenOf(adapter);
        ASSERT_EQ(children.size(), 1u);
        kill(children[0], signal);
        ASSERT_TRUE(WaitForPane("EXIT=1")) << Pane();
        EXPECT_NE(Pane().find("emulator-mgba: the player was ended by signal " + std::to_string(signal)),
                  std::string::npos)
            << Pane();
        ExpectTerminalAsItWas();
        std::string save = SaveBytes();
        ASSERT_EQ(save.size(), 0x2000u);
        EXPECT_EQ(save[0], 6);
        EXPECT_GE(Counter(save, 4), 30);
        EXPECT_EQ(ShellOutput("ls -A " + Quoted(Games)), "PICTURE.GB\nPICTURE.SAV\n");
        EXPECT_TRUE(NoRunsLeft());
    }
}

// A terminal that speaks the kitty keyboard protocol (played here by this
// end of a pseudo-terminal): the player asks for key releases and holds a
// key from its press to its release, however long, and pops the protocol's
// flags at the end.
TEST_F(TerminalPlay, KeyReleasesAreUsedWhereTheTerminalSendsThem) {
    PictureCart();
    int master = -1;
    winsize size{};
    size.ws_col = 170;
    size.ws_row = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (chdir(Games.c_str()) != 0) _exit(126);
        setenv("CARTIX_MGBA_UI", "terminal", 1);
        setenv("XDG_STATE_HOME", State.c_str(), 1);
        for (const char* v : {"CARTIX_DRIVES", "CARTIX_MGBA_SECONDS"}) unsetenv(v);
        std::string program = BuiltProgram("emulator-mgba");
        execl(program.c_str(), program.c_str(), "-sound", "0", "PICTURE.GB", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string output;
    bool answered = false, gone = false;
    auto send = [&](const std::string& keys) {
        return write(master, keys.data(), keys.size()) == ssize_t(keys.size());
    };
    auto readSome = [&] {
        pollfd wait{master, POLLIN, 0};
        char buffer[65536];
        if (poll(&wait, 1, 20) <= 0) return;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            gone = true;
            return;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        if (!answered && output.find("\x1b[?u") != std::string::npos) {
            // Flags 0 now, then the device attributes.
            answered = send("\x1b[?0u\x1b[?62;22c");
        }
    };
    auto held = [&] { return Counter(WorkingSave(), 2); };
    EXPECT_TRUE(WaitFor([&] {
        readSome();
        return output.find("\x1b[>11u") != std::string::npos && Counter(WorkingSave(), 4) > 10;
    }));
    // x pressed and held past the hold a press alone would give (0.65 s,
    // some 39 frames), then released.
    EXPECT_TRUE(send("\x1b[120u"));
    EXPECT_TRUE(WaitFor([&] {
        readSome();
        return held() > 60;
    }));
    EXPECT_TRUE(send("\x1b[120;1:3u"));
    int last = -1;
    EXPECT_TRUE(WaitFor([&] {
        for (auto start = Clock::now(); SecondsSince(start) < 0.3;) readSome();
        int now = held();
        bool still = now == last;
        last = now;
        return still;
    }));
    EXPECT_TRUE(send("\x1b[27u"));  // Esc
    EXPECT_TRUE(WaitFor([&] {
        readSome();
        return gone;
    }));
    if (!gone) kill(pid, SIGKILL);  // so a failure cannot hang the run
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto popped = output.rfind("\x1b[<u");
    EXPECT_NE(popped, std::string::npos);
    EXPECT_LT(popped, output.rfind("\x1b[?1049l"));
    std::string save = SaveBytes();
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_GT(Counter(save, 2), 60);
    EXPECT_EQ(Counter(save, 2), last);
}

// Cartix on D:\GAMEBOY\GAMES with the adapter as its emulator: Enter on the
// cart plays it in the same terminal, Esc comes back to the browser, and the
// archive holds the save.
TEST_F(TerminalPlay, ACartRunFromCartixPlaysInTheSameTerminal) {
    Tree.AddDrive('C');
    Tree.AddDrive('D');
    Tree.InstallStandardTools();
    Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-mgba");
    Tree.Write('C', "cartix.cfg", ConfigFileBytes({.VideoMode = 0}));
    std::string games = Tree.Host('D', "GAMEBOY/GAMES");
    MakeZip(games + "/PICTURE.ZIP", {{"PICTURE.GB", MakePictureCart("PICTURE", PictureMotion::Still)}});
    StartPane(Tree.Host('C'), "env CARTIX_DRIVES=\"" + Tree.Mapping() + "\" " + BuiltProgram("cartix"));
    ASSERT_TRUE(WaitForPane("C:\\UTIL\\VGB-DOS.EXE")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(EnterThroughTheBuild(Tmux)) << Pane();
    Keys("Down");
    ASSERT_TRUE(WaitForPane("Description: PICTURE")) << Pane();
    Keys("Enter");
    ASSERT_TRUE(WaitForHalves(Black, White, 30)) << Pane();
    Keys("Escape");
    ASSERT_TRUE(EnterThroughTheBuild(Tmux)) << Pane();
    Keys("Escape");
    ASSERT_TRUE(WaitForPane("EXIT=0")) << Pane();
    std::string save = ZipMember(games + "/PICTURE.ZIP", "PICTURE.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"PICTURE.ZIP", "cartix.dsc"}));
}
