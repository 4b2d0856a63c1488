// emulator-mgba: stands where the Game Boy emulator is expected and plays the
// cart in mGBA: in mGBA's window (the `mgba` command) where there is a
// display, else inside this terminal (libmgba's core, linked in). It takes
// the emulator's two command lines, "IMAGE" (options from IMAGE-stem.CFG
// beside it) and "OPTION... NAME", maps the option vocabulary onto mGBA's
// settings, and keeps the battery save IMAGE-stem.SAV.
//
// mGBA never works in the cart's folder: it gets a copy of the image, of the
// save and of the codes in a private temporary folder (the terminal player,
// a child of ours, plays on the same copies). Afterwards the save it
// wrote replaces X.SAV in one step (a sibling renamed over it), and only
// when it is whole, differs from the old one, and X.SAV may be written. So
// the old save is kept whatever happens to mGBA, nothing of mGBA's is left
// beside the cart, and a CD-ROM or a read-only save is never written.
//
// Started by Cartix (CARTIX_DRIVES set) NAME is a DOS path in the DOS view;
// run by hand it is a host path. Either way the files beside the image are
// found in any case of their names, the exact case first.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "platform/cartheader.h"
#include "platform/dos.h"
#include "platform/spawn.h"
#include "player.h"

namespace {

const char* const Me = "emulator-mgba";
bool DosView = false;
volatile sig_atomic_t StopSignal = 0;

void Usage(std::ostream& out) {
    out << "Usage: emulator-mgba IMAGE\n"
           "       emulator-mgba OPTION... NAME\n"
           "\n"
           "Plays a Game Boy cart in mGBA. With IMAGE alone the options come from the\n"
           "settings file IMAGE-stem.CFG beside it, one option per line; otherwise from\n"
           "the command line, and NAME may be an archive X.ZIP, whose unpacked image\n"
           "X.GB beside it is run. The battery save is IMAGE-stem.SAV beside the image.\n"
           "\n"
           "Options: -sound 0|1, -volume 0-15, -video 0-3, -verbose 0|1|2|4|8, -nodelay,\n"
           "-cheat CODE (Game Genie, ABC-DEF-GHI or ABC-DEF), the colours -c0..-c3,\n"
           "-bc0..-bc3, -sc0..-sc3, -wc0..-wc3 (RRGGBB); -stereo and -vperiod are\n"
           "accepted and ignored.\n"
           "\n"
           "  CARTIX_MGBA          the mgba program (default: mgba on PATH, else\n"
           "                       /usr/games/mgba)\n"
           "  CARTIX_MGBA_SECONDS  end the run after this many seconds\n"
           "  CARTIX_MGBA_UI       window: mGBA's window; terminal: this terminal;\n"
           "                       unset: the window where DISPLAY or WAYLAND_DISPLAY\n"
           "                       is set, else the terminal\n"
           "\n"
           "mGBA's window needs a display unless SDL_VIDEODRIVER names a driver, such\n"
           "as dummy for runs without a picture. In the terminal: arrows are the pad,\n"
           "x is A, z is B, Enter is Start, Backspace is Select, Esc or Ctrl-C quits.\n"
           "\n"
           "Exit status: 0; 1 when the cart cannot be run or its save not kept;\n"
           "2 for a bad command line; 127 when mgba is not found; 128+N after signal N.\n";
}

// ---- Files --------------------------------------------------------------

bool IsRegularFile(const std::string& host) {
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host file `name` in `folder`, matched without regard to case, the
// exact case first; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    if (IsRegularFile(folder + "/" + name)) return folder + "/" + name;
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (found.empty() && strcasecmp(e->d_name, name.c_str()) == 0 && IsRegularFile(folder + "/" + e->d_name))
                found = folder + "/" + e->d_name;
        closedir(dir);
    }
    return found;
}

bool ReadWhole(const std::string& host, std::string& bytes) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

bool WriteWhole(const std::string& host, const std::string& bytes) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// ---- The cart -----------------------------------------------------------

struct Cart {
    std::string Folder;  // host folder of the image
    std::string Image;  // host path of the image
    std::string Stem;  // the name's stem as given, for X.CFG and X.SAV
    std::string Save;  // host path of X.SAV; empty when there is none
    std::string Rom;  // the image's bytes
    bool OnCdrom = false;
};

// Whether the cart keeps a battery save; an image too short for a header has none.
bool HasBattery(const std::string& rom) {
    CartHeaderBytes header;
    return ReadCartHeader(rom, header) && CartHasBattery(header.CartType);
}

// The size of the save mGBA keeps for the cart: its RAM (MBC2 and MBC7 have
// their own), at least one byte.
std::size_t SaveSizeOf(const std::string& rom) {
    CartHeaderBytes header;
    ReadCartHeader(rom, header);
    if (header.CartType == 0x06) return 0x200;
    if (header.CartType == 0x22) return 0x100;
    std::size_t size = CartRamBytes(header.RamSizeCode);
    return size > 0 ? size : 1;
}

std::string FinalComponent(const std::string& name) {
    auto cut = name.find_last_of(DosView ? "\\/:" : "/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Finds the image that NAME stands for: the file itself, or for an archive
// X.ZIP the image X.GB beside it. False with a message on standard error.
bool LocateCart(const std::string& name, bool directRun, Cart& cart) {
    std::string host;
    if (DosView) {
        host = DosHostPath(name);
    } else {
        auto slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
        host = FindInFolder(folder, name.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    const std::string finalName = FinalComponent(name);
    cart.Stem = finalName.substr(0, finalName.find('.'));
    if (!IsRegularFile(host)) {
        std::cerr << Me << ": cart " << name << " not found\n";
        return false;
    }
    auto slash = host.rfind('/');
    cart.Folder = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
    cart.Image = host;
    bool archive = finalName.size() > 4 && UpperAscii(finalName.substr(finalName.size() - 4)) == ".ZIP";
    if (directRun && archive) {
        cart.Image = FindInFolder(cart.Folder, cart.Stem + ".GB");
        if (cart.Image.empty()) {
            std::cerr << Me << ": " << name << " is an archive and no unpacked image " << cart.Stem
                      << ".GB is beside it\n";
            return false;
        }
    }
    if (!ReadWhole(cart.Image, cart.Rom)) {
        std::cerr << Me << ": cannot read " << cart.Image << ": " << std::strerror(errno) << "\n";
        return false;
    }
    cart.Save = FindInFolder(cart.Folder, cart.Stem + ".SAV");
    if (DosView) {
        std::string dos = DosPathOfHost(cart.Folder);
        cart.OnCdrom = !dos.empty() && DosIsCdromDrive(dos[0] - 'A');
    }
    return true;
}

// ---- mGBA ---------------------------------------------------------------

void NoteStop(int signal) { StopSignal = signal; }

struct MgbaEnd {
    bool Started = false;
    int Status = 0;  // exit status, when it exited
    int Signal = 0;  // the signal that ended it, when one did
    bool WeEnded = false;  // we sent it SIGTERM
};

void SleepMilliseconds(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void WaitForChild(pid_t pid, int seconds, MgbaEnd& end);

// Starts mGBA without a shell and waits for it. A stop signal to us, or the
// end of CARTIX_MGBA_SECONDS, ends it with SIGTERM (SIGKILL if it lingers);
// mGBA cannot outlive us, whatever ends us.
MgbaEnd RunMgba(const std::string& program, const std::vector<std::string>& args, int seconds) {
    MgbaEnd end;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        std::cerr << Me << ": cannot start mgba: " << std::strerror(errno) << "\n";
        return end;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        execv(program.c_str(), argv.data());
        int error = errno;
        [[maybe_unused]] ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        std::cerr << Me << ": cannot start mgba: " << std::strerror(errno) << "\n";
        return end;
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    close(report[0]);
    end.Started = got == 0;
    if (!end.Started) std::cerr << Me << ": cannot start " << program << ": " << std::strerror(error) << "\n";
    WaitForChild(pid, seconds, end);
    return end;
}

// Waits for the child `pid`. A stop signal to us, or the end of `seconds`
// (0: none), ends it with SIGTERM (SIGKILL if it lingers).
void WaitForChild(pid_t pid, int seconds, MgbaEnd& end) {
    const double deadline = seconds > 0 ? Now() + seconds : 0;
    double killAt = 0;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (r == pid && WIFSTOPPED(status)) {
            FollowStoppedChild(pid, status);
            continue;
        }
        if (r == pid || (r < 0 && errno != EINTR)) break;
        double now = Now();
        if (!end.WeEnded && (StopSignal != 0 || (deadline > 0 && now >= deadline))) {
            kill(pid, SIGTERM);
            end.WeEnded = true;
            killAt = now + 10;
        }
        if (end.WeEnded && now >= killAt) kill(pid, SIGKILL);
        SleepMilliseconds(10);
    }
    if (WIFEXITED(status)) end.Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.Signal = WTERMSIG(status);
}

// ---- The save -----------------------------------------------------------

// Puts `bytes` in place of X.SAV in one step: a new sibling, written and
// flushed, renamed over the target. False with a message when anything fails;
// the target is then as it was.
bool ReplaceSave(const Cart& cart, const std::string& bytes) {
    std::string target = cart.Save.empty() ? cart.Folder + "/" + cart.Stem + ".SAV" : cart.Save;
    std::string sibling = cart.Folder + "/.emulator-mgba-XXXXXX";
    int fd = mkstemp(sibling.data());
    if (fd < 0) {
        std::cerr << Me << ": cannot write a save in " << cart.Folder << ": " << std::strerror(errno) << "\n";
        return false;
    }
    struct stat old;
    mode_t mode;
    if (!cart.Save.empty() && stat(cart.Save.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int error = fchmod(fd, mode) == 0 ? 0 : errno;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR) error = n == 0 ? EIO : errno;
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(sibling.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(sibling.c_str());
        std::cerr << Me << ": cannot write " << target << ": " << std::strerror(error) << "\n";
        return false;
    }
    if (int dir = open(cart.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// After mGBA: the save it wrote becomes X.SAV when it is whole (as large as
// mGBA makes that cart's save), differs from the old one and may be written.
// False when a save that should have been kept could not be.
bool KeepSave(const Cart& cart, const std::string& written, const std::string& oldSave) {
    std::string bytes;
    if (!IsRegularFile(written) || !ReadWhole(written, bytes)) return true;
    if (bytes.size() < SaveSizeOf(cart.Rom)) {
        std::cerr << Me << ": mgba's save is not whole; " << (cart.Save.empty() ? "none is kept" : "the old one stays")
                  << "\n";
        return true;
    }
    if (!cart.Save.empty() && bytes == oldSave) return true;
    struct stat st;
    if (cart.OnCdrom) {
        std::cerr << Me << ": the cart is on a CD-ROM; the save of this run is not kept\n";
        return true;
    }
    if (!cart.Save.empty() && stat(cart.Save.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
        std::cerr << Me << ": " << FinalComponent(cart.Save) << " is read-only; the save of this run is not kept\n";
        return true;
    }
    return ReplaceSave(cart, bytes);
}

// ---- The terminal -------------------------------------------------------

// The same run for the player in this terminal: the palette as the same
// settings, the codes for its cheat device, the save the private copy.
TerminalPlay TerminalPlayOf(const RunOptions& o, const Cart& cart, const std::string& rom, const std::string& save,
                            int seconds) {
    TerminalPlay play;
    play.Image = rom;
    play.Name = FinalComponent(cart.Image);
    play.Save = save;
    std::array<std::string, 12> pal = PaletteOf(o);
    for (int i = 0; i < 12; ++i)
        if (!pal[i].empty()) play.Settings.emplace_back("gb.pal[" + std::to_string(i) + "]", "0x" + pal[i]);
    play.Cheats = o.Cheats;
    play.Sound = o.Sound != 0;
    play.Volume = o.Volume >= 0 ? o.Volume : 15;
    play.NoDelay = o.NoDelay;
    play.Seconds = seconds;
    return play;
}

// Plays in this terminal in a child of our own: whatever ends the player,
// even a crash, the adapter is left to keep the save it wrote (the player's
// save is a mapped file, up to date at every moment) and, when the player
// could not, to give the terminal back.
MgbaEnd RunPlayer(const TerminalPlay& play) {
    MgbaEnd end;
    struct termios modes;
    const bool modesSaved = tcgetattr(STDIN_FILENO, &modes) == 0;
    const int inputFlags = fcntl(STDIN_FILENO, F_GETFL);  // the player makes the terminal non-blocking
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        _exit(PlayInTerminal(play));
    }
    if (pid < 0) {
        std::cerr << Me << ": cannot start the player: " << std::strerror(errno) << "\n";
        return end;
    }
    end.Started = true;
    WaitForChild(pid, 0, end);
    if (end.Signal != 0) {
        if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        if (inputFlags >= 0) fcntl(STDIN_FILENO, F_SETFL, inputFlags);
        // The player could not say whether it pushed keyboard-protocol
        // flags; popping them is harmless where it did not.
        const std::string restore = PlayerRestoreSequence(true);
        [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, restore.data(), restore.size());
        std::cerr << Me << ": the player was ended by signal " << end.Signal << "\n";
    }
    return end;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(std::cout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "emulator-mgba " << CARTIX_VERSION << '\n';
        return 0;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args.back().empty() || args.back()[0] == '-') {
        Usage(std::cerr);
        return 2;
    }
    const bool directRun = args.size() > 1;
    const std::string name = args.back();

    int seconds = 0;
    if (const char* s = std::getenv("CARTIX_MGBA_SECONDS"); s && *s) {
        seconds = NumberIn(s, 1, 999999);
        if (seconds < 0) {
            std::cerr << Me << ": CARTIX_MGBA_SECONDS must be a whole number of seconds, not " << s << "\n";
            return 2;
        }
    }
    // The front end: mGBA's window where there is a display, else this terminal.
    auto unset = [](const char* v) { return !std::getenv(v) || !*std::getenv(v); };
    const std::string ui = unset("CARTIX_MGBA_UI") ? "" : std::getenv("CARTIX_MGBA_UI");
    const MgbaFrontEnd frontEnd = ChooseMgbaFrontEnd(TerminalAvailable());
    if (frontEnd == MgbaFrontEnd::BadChoice) {
        std::cerr << Me << ": CARTIX_MGBA_UI must be window or terminal, not " << ui << "\n";
        return 2;
    }
    const bool inTerminal = frontEnd == MgbaFrontEnd::Terminal;
    DosView = std::getenv("CARTIX_DRIVES") != nullptr;
    if (DosView) {
        std::string message;
        if (!DosStartUp(message)) {
            std::cerr << Me << ": " << message << "\n";
            return 2;
        }
    }
    if (frontEnd == MgbaFrontEnd::NoMgba) {
        std::cerr << Me << ": mgba not found; install the mgba-sdl package\n";
        if (const char* chosen = std::getenv("CARTIX_MGBA"); chosen && *chosen)
            std::cerr << Me << ": (CARTIX_MGBA names " << chosen << ", which is no program)\n";
        return 127;
    }
    const std::string mgba = inTerminal ? "" : MgbaProgramPath();

    Cart cart;
    if (!LocateCart(name, directRun, cart)) return 1;
    if (inTerminal && !TerminalAvailable()) {
        std::cerr << Me
                  << (ui.empty() ? ": no display (DISPLAY and WAYLAND_DISPLAY are not set) and no terminal"
                                 : ": no terminal")
                  << " to play in: standard input and output are not a terminal\n";
        return 1;
    }
    if (frontEnd == MgbaFrontEnd::NoDisplay) {
        std::cerr << Me << ": no display for mGBA's window (DISPLAY and WAYLAND_DISPLAY are not set)\n";
        return 1;
    }
    std::vector<std::string> words(args.begin(), args.end() - 1);
    if (!directRun) {
        std::string settings = FindInFolder(cart.Folder, cart.Stem + ".CFG"), text;
        if (!settings.empty() && ReadWhole(settings, text)) words = WordsOf(text);
    }
    const RunOptions options = ReadOptions(words);
    const bool battery = HasBattery(cart.Rom);
    std::string oldSave;
    if (battery && !cart.Save.empty() && !ReadWhole(cart.Save, oldSave)) {
        std::cerr << Me << ": cannot read " << cart.Save << ": " << std::strerror(errno) << "\n";
        return 1;
    }

    for (int s : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction act = {};
        act.sa_handler = NoteStop;
        sigemptyset(&act.sa_mask);
        sigaction(s, &act, nullptr);
    }
    // Ctrl-Z stops mGBA or the player first, and this process after it.
    struct sigaction follow = {};
    follow.sa_handler = LetChildStopFirst;
    sigemptyset(&follow.sa_mask);
    sigaction(SIGTSTP, &follow, nullptr);

    // The private folder mGBA works in.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/emulator-mgba.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::cerr << Me << ": cannot make a temporary folder: " << std::strerror(errno) << "\n";
        return 1;
    }
    const std::string rom = folder + "/cart.gb", save = folder + "/cart.sav", cheats = folder + "/codes.cheats";
    bool ready = WriteWhole(rom, cart.Rom);
    if (ready && battery && !cart.Save.empty()) ready = WriteWhole(save, oldSave);
    if (ready && !options.Cheats.empty()) ready = WriteWhole(cheats, CheatsText(options));
    int result = 0;
    if (!ready) {
        std::cerr << Me << ": cannot copy the cart to " << folder << "\n";
        result = 1;
    } else if (StopSignal == 0 && inTerminal) {
        // The player writes the save as it goes; it is kept as after mGBA.
        MgbaEnd end = RunPlayer(TerminalPlayOf(options, cart, rom, battery ? save : "", seconds));
        if (end.Status > 128 && StopSignal == 0) StopSignal = end.Status - 128;
        if (end.Started && battery && !KeepSave(cart, save, oldSave)) result = 1;
        if (!end.Started || end.Signal != 0 || (end.Status != 0 && end.Status <= 128)) result = 1;
    } else if (StopSignal == 0) {
        MgbaEnd end = RunMgba(mgba, MgbaArguments(options, folder, rom, cheats), seconds);
        // mGBA 0.10 may abort at exit after a run with codes; that is no failure.
        bool knownAbort = end.Signal == SIGABRT && !options.Cheats.empty();
        bool clean = end.Started &&
            ((end.Signal == 0 && end.Status == 0) || (end.WeEnded && end.Signal == SIGTERM) || knownAbort);
        if (end.Started && !clean) {
            if (end.Signal) std::cerr << Me << ": mgba was ended by signal " << end.Signal << "\n";
            else std::cerr << Me << ": mgba ended with status " << end.Status << "\n";
        }
        if (end.Started && battery && !KeepSave(cart, save, oldSave)) result = 1;
        if (!clean) result = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (StopSignal != 0) return 128 + StopSignal;
    return result;
}
