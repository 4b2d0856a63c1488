// emulator-mgba: stands where the Game Boy emulator is expected and plays the
// cart in mGBA: in mGBA's window (the `mgba` command) where there is a
// display, else inside this terminal (libmgba's core, linked in). It takes
// the emulator's two command lines, "IMAGE" (options from IMAGE-stem.CFG
// beside it) and "OPTION... NAME", maps the option vocabulary onto mGBA's
// settings, and keeps the battery save IMAGE-stem.SAV.
//
// mGBA never works in the cart's folder: it gets a copy of the image, of the
// save and of the codes in a private folder of this run (the terminal
// player, a child of ours, plays on the same copies); see runs.h for where
// these live and how a killed run's save is put back. Afterwards the save
// it wrote replaces X.SAV in one step (a sibling renamed over it), and only
// when it is whole, differs from the old one, and X.SAV may be written. So
// the old save is kept whatever happens to mGBA, nothing of mGBA's is left
// beside the cart, and a CD-ROM or a read-only save is never written.
//
// Started by Cartix (CARTIX_DRIVES set) NAME is a DOS path in the DOS view;
// run by hand it is a host path. Either way the files beside the image are
// found in any case of their names, the exact case first.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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
#include <iostream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "files.h"
#include "options.h"
#include "platform/cartheader.h"
#include "platform/dos.h"
#include "platform/mgbafrontend.h"
#include "platform/spawn.h"
#include "player.h"
#include "runs.h"
#include "saves.h"
#include "wholefiles.h"

namespace {

const char* const Me = "emulator-mgba";
bool InDosView = false;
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
           "  XDG_STATE_HOME       the runs' private folders are in its\n"
           "                       cartix/emulator-mgba (default ~/.local/state)\n"
           "\n"
           "mGBA's window needs a display unless SDL_VIDEODRIVER names a driver, such\n"
           "as dummy for runs without a picture. In the terminal: arrows are the pad,\n"
           "x is A, z is B, Enter is Start, Backspace is Select, Esc or Ctrl-C quits.\n"
           "\n"
           "Without an audio device mGBA plays without sound. A run killed leaves its\n"
           "save in its private folder, and the next run puts it back.\n"
           "\n"
           "Exit status: 0; 1 when the cart cannot be run, mgba ended another way than\n"
           "the ordinary one, or its save was not kept; 2 for a bad command line; 127\n"
           "when mgba is not found; 128+N after signal N.\n";
}

// ---- The cart -----------------------------------------------------------

struct Cart {
    std::string Folder;  // host folder of the image
    std::string Image;  // host path of the image
    std::string Stem;  // the name's stem as given, for X.CFG and X.SAV
    std::string Rom;  // the image's bytes
    SavePlace Save;  // X.SAV, read from and written to at Save.Target
    bool OnCdrom = false;
    SaveRule Rule;  // what mGBA keeps of the save
    std::string OldSave;  // X.SAV's bytes at the start, when mGBA keeps it
};

bool WriteWhole(const std::string& host, const std::string& bytes) {
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool done = WriteAll(fd, bytes.data(), bytes.size());
    return close(fd) == 0 && done;
}

std::string FinalComponent(const std::string& name) {
    auto cut = name.find_last_of(InDosView ? "\\/:" : "/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// How a host path is named to the user: as a DOS path in the DOS view.
std::string Shown(const std::string& host) {
    std::string dos = InDosView ? DosPathOfHost(host) : "";
    return dos.empty() ? host : dos;
}

// The real path of the drive the host folder lies on, which a link in it
// may lead into; empty outside the DOS view, where any may.
std::string DriveReach(const std::string& folder) {
    if (!InDosView) return "";
    std::string dos = DosPathOfHost(folder);
    std::string root = dos.empty() ? "" : DosHostPath(dos.substr(0, 1) + ":\\");
    char real[PATH_MAX];
    return !root.empty() && realpath(root.c_str(), real) ? std::string(real) : std::string("/nowhere");
}

// Finds the image that NAME stands for: the file itself, or for an archive
// X.ZIP the image X.GB beside it. False with a message on standard error.
bool LocateCart(const std::string& name, bool directRun, Cart& cart) {
    std::string host;
    if (InDosView) {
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
    cart.Save = LocateSave(cart.Folder, cart.Stem, DriveReach(cart.Folder));
    if (InDosView) {
        std::string dos = DosPathOfHost(cart.Folder);
        cart.OnCdrom = !dos.empty() && DosIsCdromDrive(dos[0] - 'A');
    }
    return true;
}

// The line a cart whose save mGBA cannot keep gets before the run; empty
// for every other.
std::string SaveNotice(const Cart& cart) {
    CartHeaderBytes header;
    ReadCartHeader(cart.Rom, header);
    char type[8];
    std::snprintf(type, sizeof type, "%02X", header.CartType);
    const std::string kind = std::string(CartTypeName(header.CartType)) + " (type " + type + ")";
    const std::string save = FinalComponent(cart.Save.Name);
    if (cart.Rule.Kind == SaveKind::NotEmulated)
        return "mGBA does not emulate the save memory of " + kind + " carts; " + save + " is left as it is";
    if (cart.Rule.Kind == SaveKind::NoMemory)
        return "the header of " + FinalComponent(cart.Image) + " gives its " + kind +
            " no save memory (RAM size code " + std::to_string(header.RamSizeCode) + "); no save is kept";
    return "";
}

// What mGBA keeps of the cart's save (a save it cannot keep told of first)
// and the save the run starts from. False after a message when that cannot
// be read.
bool ReadCartSave(Cart& cart) {
    cart.Rule = SaveRuleOf(cart.Rom);
    if (std::string notice = SaveNotice(cart); !notice.empty()) std::cerr << Me << ": " << notice << "\n";
    if (cart.Rule.Kind != SaveKind::Kept || !cart.Save.Exists || ReadWhole(cart.Save.Target, cart.OldSave)) return true;
    std::cerr << Me << ": cannot read " << Shown(cart.Save.Target) << ": " << std::strerror(errno) << "\n";
    return false;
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

// fork(), the child killed when this process ends (and ended at once with
// the status `orphan` when that came first): mGBA, the player and the audio
// try never outlive the adapter, whatever ends it.
pid_t ForkBoundChild(int orphan) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(orphan);
    }
    return pid;
}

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
    pid_t pid = ForkBoundChild(127);
    if (pid == 0) {
        close(report[0]);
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

// ---- Sound --------------------------------------------------------------

// Whether SDL opens an audio device, tried in a child of ours whose output
// goes nowhere (the audio libraries' complaints would land on the
// terminal). Where none opens mGBA waits for ever, its window black; a try
// that hangs counts as none.
bool AudioDeviceOpens() {
    pid_t pid = ForkBoundChild(1);
    if (pid == 0) {
        int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere >= 0) {
            dup2(nowhere, STDOUT_FILENO);
            dup2(nowhere, STDERR_FILENO);
        }
        if (SDL_Init(SDL_INIT_AUDIO) != 0) _exit(1);
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        _exit(SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE) != 0 ? 0 : 1);
    }
    if (pid < 0) return false;
    const double deadline = Now() + 5;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return false;
        if (Now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return false;
        }
        SleepMilliseconds(10);
    }
}

// ---- The save -----------------------------------------------------------

// What became of the save after a run.
enum class Kept { Saved, Unchanged, NoneWritten, NotWhole, ReadOnly, OnCdrom, OutOfReach, NotAFile, NoSave, Failed };

// After mGBA: the save it wrote becomes X.SAV when it is whole (as large as
// mGBA makes that cart's save), differs from the old one and may be written.
Kept KeepSave(const Cart& cart, const std::string& written, int& error) {
    if (cart.Rule.Kind != SaveKind::Kept) return Kept::NoSave;
    std::string bytes;
    if (!IsRegularFile(written) || !ReadWhole(written, bytes)) return Kept::NoneWritten;
    if (bytes.size() < cart.Rule.Size) return Kept::NotWhole;
    if (cart.Save.Exists && bytes == cart.OldSave) return Kept::Unchanged;
    if (cart.OnCdrom) return Kept::OnCdrom;
    if (cart.Save.Target.empty()) return cart.Save.OutOfReach ? Kept::OutOfReach : Kept::NotAFile;
    struct stat st;
    if (cart.Save.Exists && stat(cart.Save.Target.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return Kept::ReadOnly;
    if (!ReplaceFile(cart.Save.Target, bytes)) {
        error = errno;
        return Kept::Failed;
    }
    return Kept::Saved;
}

// The outcome in words, `who` naming what wrote the save ("mgba", "the
// player", or "it" after a line that named it).
std::string KeptText(Kept kept, const Cart& cart, const std::string& who, int error) {
    const std::string name = FinalComponent(cart.Save.Name);
    const std::string old = cart.Save.Exists ? ", so the old one stays" : ", so none is kept";
    switch (kept) {
        case Kept::Saved: return "the save " + who + " wrote is kept";
        case Kept::Unchanged: return "the save is as it was";
        case Kept::NoneWritten: return who + " wrote no save" + (cart.Save.Exists ? old : "");
        case Kept::NotWhole: return "the save " + who + " wrote is not whole" + old;
        case Kept::ReadOnly: return name + " is read-only, so the save of this run is not kept";
        case Kept::OnCdrom: return "the cart is on a CD-ROM, so the save of this run is not kept";
        case Kept::OutOfReach:
            return name + " is a link leading outside the cart's drive, so the save of this run is not kept";
        case Kept::NotAFile: return name + " is no file, so the save of this run is not kept";
        case Kept::NoSave: return "the cart keeps no save";
        case Kept::Failed: return "cannot write " + Shown(cart.Save.Target) + " (" + std::strerror(error) + ")" + old;
    }
    return "";
}

// The line after a run: how it ended, when that was not the ordinary way,
// and what became of the save; after an ordinary end only a save that was
// not kept is told of. One line at most.
void ReportEnd(const MgbaEnd& end, bool clean, Kept kept, const Cart& cart, const std::string& who, int error) {
    if (!clean) {
        std::string how = end.Signal != 0
            ? who + " was ended by signal " + std::to_string(end.Signal) + " (" + strsignal(end.Signal) + ")"
            : who + " ended with status " + std::to_string(end.Status);
        std::cerr << Me << ": " << how << "; " << KeptText(kept, cart, "it", error) << "\n";
        return;
    }
    if (kept != Kept::Saved && kept != Kept::Unchanged && kept != Kept::NoneWritten && kept != Kept::NoSave)
        std::cerr << Me << ": " << KeptText(kept, cart, who, error) << "\n";
}

// ---- The terminal -------------------------------------------------------

// The same run for the player in this terminal: the palette as the same
// settings, the codes for its cheat device, the save the private copy.
TerminalPlay TerminalPlayOf(const CartSettings& o, const Cart& cart, const std::string& rom, const std::string& save,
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
    pid_t pid = ForkBoundChild(1);
    if (pid == 0) {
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
    }
    return end;
}

// ---- The run ------------------------------------------------------------

enum class Request { Run, Help, Version };

// What the command line asks for.
struct Arguments {
    Request Asked = Request::Run;
    std::string Name;  // the cart: its image, or (with options) its archive X.ZIP
    std::vector<std::string> Words;  // the options before it
    bool DirectRun = false;  // options given here, not taken from IMAGE-stem.CFG
};

// False when the command line names no cart.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        arguments.Asked = std::strcmp(argv[1], "--help") == 0 ? Request::Help : Request::Version;
        return true;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args.back().empty() || args.back()[0] == '-') return false;
    arguments.Name = args.back();
    arguments.Words.assign(args.begin(), args.end() - 1);
    arguments.DirectRun = args.size() > 1;
    return true;
}

// The option words: the command line's, or for IMAGE alone those of the
// settings file IMAGE-stem.CFG beside it (none when there is none).
std::vector<std::string> OptionWords(const Arguments& arguments, const Cart& cart) {
    if (arguments.DirectRun) return arguments.Words;
    std::string settings = FindInFolder(cart.Folder, cart.Stem + ".CFG"), text;
    if (!settings.empty() && ReadWhole(settings, text)) return WordsOf(text);
    return {};
}

// mGBA waits for ever where no audio device opens; it never needs one
// without sound.
void ChooseMgbaSound(bool sound) {
    if (!sound) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    } else if (!AudioDeviceOpens()) {
        std::cerr << Me << ": no audio device opens here; the game plays without sound\n";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
}

// A stop signal ends mGBA or the player, and this run after it; Ctrl-Z
// stops mGBA or the player first, and this process after it.
void WatchStopSignals() {
    for (int s : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction act = {};
        act.sa_handler = NoteStop;
        sigemptyset(&act.sa_mask);
        sigaction(s, &act, nullptr);
    }
    struct sigaction follow = {};
    follow.sa_handler = LetChildStopFirst;
    sigemptyset(&follow.sa_mask);
    sigaction(SIGTSTP, &follow, nullptr);
}

// The private folder mGBA works in, with the note a later run reads if
// this one is killed. False after a message.
bool OpenRunFolder(const Cart& cart, std::string& folder) {
    const bool battery = cart.Rule.Kind == SaveKind::Kept;
    RunNote note;
    note.Image = cart.Image;
    if (battery && !cart.OnCdrom) note.Save = cart.Save.Target;
    note.Started = battery && cart.Save.Exists;
    if (note.Started) {
        note.StartSize = cart.OldSave.size();
        note.StartCrc = Crc32(cart.OldSave);
    }
    if (std::string error; !OpenRun(note, folder, error)) {
        std::cerr << Me << ": " << error << "\n";
        return false;
    }
    return true;
}

// Where the cart plays: in this terminal, or in the window of the program
// Mgba; for at most Seconds (0: no limit).
struct Stage {
    bool InTerminal = false;
    std::string Mgba;
    int Seconds = 0;
};

// Copies the cart into the run's folder, plays it there and keeps the save
// it wrote. 0, or 1 when the cart could not be copied or run, the run did
// not end the ordinary way, or its save was not kept.
int PlayInRunFolder(const Stage& stage, const CartSettings& options, const Cart& cart, const std::string& folder) {
    const bool battery = cart.Rule.Kind == SaveKind::Kept;
    // mGBA reads the codes in the cheats file of the image's name by itself.
    const std::string rom = folder + "/cart.gb", save = folder + "/cart.sav", cheats = folder + "/cart.cheats";
    bool ready = WriteWhole(rom, cart.Rom);
    if (ready && battery && cart.Save.Exists) ready = WriteWhole(save, cart.OldSave);
    if (ready && !options.Cheats.empty()) ready = WriteWhole(cheats, CheatsText(options));
    if (!ready) {
        std::cerr << Me << ": cannot copy the cart to " << folder << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    if (StopSignal != 0) return 0;
    // The player writes the save as it goes; it is kept as after mGBA.
    // The player says itself why a cart cannot be played.
    const bool inTerminal = stage.InTerminal;
    MgbaEnd end = inTerminal ? RunPlayer(TerminalPlayOf(options, cart, rom, battery ? save : "", stage.Seconds))
                             : RunMgba(stage.Mgba, MgbaArguments(options, folder, rom), stage.Seconds);
    if (inTerminal && end.Status > 128 && StopSignal == 0) StopSignal = end.Status - 128;
    bool clean = end.Started &&
        (inTerminal ? end.Signal == 0 : (end.Signal == 0 && end.Status == 0) || (end.WeEnded && end.Signal == SIGTERM));
    int error = 0;
    Kept kept = end.Started ? KeepSave(cart, save, error) : Kept::NoSave;
    if (end.Started) ReportEnd(end, clean, kept, cart, inTerminal ? "the player" : "mgba", error);
    return !clean || kept == Kept::Failed || (inTerminal && end.Status != 0 && end.Status <= 128) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        Usage(std::cerr);
        return 2;
    }
    if (arguments.Asked == Request::Help) {
        Usage(std::cout);
        return 0;
    }
    if (arguments.Asked == Request::Version) {
        std::cout << "emulator-mgba " << CARTIX_VERSION << '\n';
        return 0;
    }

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
    InDosView = std::getenv("CARTIX_DRIVES") != nullptr;
    if (InDosView) {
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

    // What killed runs left is settled first, so that a save put back is
    // the one this run starts from.
    if (std::string error; !SweepRuns(Shown, error)) {
        std::cerr << Me << ": " << error << "\n";
        return 1;
    }
    Cart cart;
    if (!LocateCart(arguments.Name, arguments.DirectRun, cart)) return 1;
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
    const CartSettings options = ReadOptions(OptionWords(arguments, cart));
    if (!ReadCartSave(cart)) return 1;
    if (!inTerminal) ChooseMgbaSound(options.Sound != 0);
    WatchStopSignals();
    std::string folder;
    if (!OpenRunFolder(cart, folder)) return 1;
    const int result = PlayInRunFolder({inTerminal, mgba, seconds}, options, cart, folder);
    CloseRun(folder);
    if (StopSignal != 0) return 128 + StopSignal;
    return result;
}
