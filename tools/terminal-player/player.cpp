// The terminal front end: the core's loop paced to the Game Boy's frame rate,
// frames dropped (never slowed) when the terminal cannot take them, and the
// terminal given back on every way out.
#include "player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <mgba/flags.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/cheats.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "heldkeys.h"
#include "platform/cartheader.h"
#include "picture.h"

namespace {

constexpr double FrameSeconds = 70224.0 / 4194304.0;  // 59.73 frames a second
constexpr double EscSeconds = 0.05;  // a cut-off sequence is taken once nothing follows it this long
constexpr double QuerySeconds = 0.2;  // the longest wait for the keyboard-protocol answer

volatile sig_atomic_t StopRequested = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t Continued = 0;

// The terminal as it was, and what gives it back; kept where a signal
// handler can use them.
struct termios SavedModes;
bool ModesSaved = false;
int SavedInputFlags = 0;
char RestoreText[64] = "";

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Only calls that are safe in a signal handler. The terminal is made
// blocking first: it shares the flag with the output, and a restore that met
// a terminal still full of picture would be lost in part or whole.
void RestoreTerminal() {
    fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags);
    const char* text = RestoreText;
    for (std::size_t left = std::strlen(text); left > 0;) {
        ssize_t n = write(STDOUT_FILENO, text, left);
        if (n > 0) {
            text += n;
            left -= static_cast<std::size_t>(n);
        } else if (n >= 0 || errno != EINTR) {
            break;
        }
    }
    if (ModesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
}

void OnStop(int sig) { StopRequested = sig; }
void OnResize(int) { Resized = 1; }

void OnCrash(int sig) {
    RestoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Ctrl-Z or SIGTSTP: the terminal as it was while the job is stopped.
void OnSuspend(int) {
    int saved = errno;
    RestoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    struct sigaction again = {};
    again.sa_handler = OnSuspend;
    again.sa_flags = SA_NODEFER;
    sigaction(SIGTSTP, &again, nullptr);
    Continued = 1;
    errno = saved;
}

void TakeSignals() {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnStop;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &action, nullptr);
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnCrash;
    action.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &action, nullptr);
    action.sa_handler = OnSuspend;
    action.sa_flags = SA_NODEFER;
    sigaction(SIGTSTP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Raw, non-blocking input on the alternate screen with the cursor hidden.
void EnterPlayMode(bool kitty) {
    struct termios raw = SavedModes;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags | O_NONBLOCK);
    const char* enter = kitty ? "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[>11u" : "\x1b[?1049h\x1b[?25l\x1b[2J";
    ssize_t ignored = write(STDOUT_FILENO, enter, std::strlen(enter));
    (void)ignored;
}

// The output not yet taken by the terminal. Writes never block (the terminal
// shares the non-blocking flag with the input), so what a write leaves is
// finished before anything new is written.
struct Output {
    std::string Pending;
    std::size_t Sent = 0;  // how much of Pending the terminal has taken
    bool Gone = false;  // the terminal went away (a hang-up)
};

void Flush(Output& out) {
    // Once stopped and gone on, nothing more is written until the play mode
    // is set again: it would land on the shell's screen.
    while (!out.Pending.empty() && !out.Gone && !Continued) {
        ssize_t n = write(STDOUT_FILENO, out.Pending.data() + out.Sent, out.Pending.size() - out.Sent);
        if (n > 0) {
            // A partial write only moves the mark; the text is dropped once all of it is out.
            out.Sent += static_cast<std::size_t>(n);
            if (out.Sent == out.Pending.size()) {
                out.Pending.clear();
                out.Sent = 0;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            out.Gone = true;
            out.Pending.clear();
            out.Sent = 0;
        }
    }
}

void TerminalSize(int& columns, int& rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = 80;
        rows = 24;
    }
}

// Asks whether the terminal speaks the kitty keyboard protocol, followed by
// a device-attributes query every terminal answers, so that a terminal that
// does not know the first one ends the wait with its answer to the second.
// Keys typed meanwhile are kept in `input`.
bool AskKeyboardProtocol(std::string& input) {
    const char* query = "\x1b[?u\x1b[c";
    if (write(STDOUT_FILENO, query, std::strlen(query)) < 0) return false;
    bool kitty = false;
    double deadline = Now() + QuerySeconds;
    std::string reply;
    while (Now() < deadline) {
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0) continue;
        char bytes[256];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) continue;
        reply.append(bytes, static_cast<std::size_t>(n));
        // Take the replies out; whatever else came is typed input.
        bool attributes = false;
        for (std::size_t at = 0; (at = reply.find("\x1b[?", at)) != std::string::npos;) {
            if (std::size_t length = KittyQueryReply(reply.data() + at, reply.size() - at)) {
                kitty = true;
                reply.erase(at, length);
                continue;
            }
            std::size_t end = reply.find('c', at);
            if (end == std::string::npos) break;
            reply.erase(at, end + 1 - at);
            attributes = true;
        }
        if (attributes) break;
    }
    input += reply;
    return kitty;
}

// The cart's title from its header, made safe to show: printable ASCII only.
std::string ShownTitle(const std::string& image) {
    CartHeaderBytes header;
    if (!ReadCartHeader(image, header)) return std::string();
    std::string title = CartTitle(header);
    for (char& c : title)
        if (static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return title;
}

void DiscardLog(struct mLogger*, int, enum mLogLevel, const char*, va_list) {}

// Sound through SDL when a device opens; silence (and no word) otherwise.
struct Sound {
    SDL_AudioDeviceID Device = 0;
    int Rate = 0;
    int Volume = 15;
};

void OpenSound(Sound& sound, const TerminalPlay& play) {
    if (!play.Sound || play.Volume <= 0) return;
    // Audio libraries write their complaints to standard error, which is the
    // picture's terminal: they go nowhere while the device is tried.
    int savedError = dup(STDERR_FILENO);
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (SDL_Init(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        sound.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (sound.Device) {
            sound.Rate = have.freq;
            SDL_PauseAudioDevice(sound.Device, 0);
        }
    }
    if (savedError >= 0) {
        dup2(savedError, STDERR_FILENO);
        close(savedError);
    }
    if (nowhere >= 0) close(nowhere);
    sound.Volume = play.Volume > 15 ? 15 : play.Volume;
}

void QueueSound(Sound& sound, mCore* core) {
    if (!sound.Device) return;
    blip_t* left = core->getAudioChannel(core, 0);
    blip_t* right = core->getAudioChannel(core, 1);
    short samples[2048 * 2];
    int available = blip_samples_avail(left);
    if (available > 2048) available = 2048;
    if (available <= 0) return;
    blip_read_samples(left, samples, available, 1);
    blip_read_samples(right, samples + 1, available, 1);
    // An unthrottled run makes sound faster than it plays: the excess goes.
    if (SDL_GetQueuedAudioSize(sound.Device) > static_cast<Uint32>(sound.Rate) * 4 / 5) return;
    for (int i = 0; i < available * 2; ++i) samples[i] = static_cast<short>(samples[i] * sound.Volume / 15);
    SDL_QueueAudio(sound.Device, samples, static_cast<Uint32>(available * 4));
}

void CloseSound(Sound& sound) {
    if (sound.Device) SDL_CloseAudioDevice(sound.Device);
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_Quit();
}

std::string StatusLine(const std::string& title, int fps, int columns) {
    std::string line = " " + title + "  " + std::to_string(fps) +
        " fps   arrows: pad  x: A  z: B  Enter: Start  Backspace: Select  Esc: quit";
    if (static_cast<int>(line.size()) > columns) line.resize(static_cast<std::size_t>(columns));
    return line;
}

}  // namespace

std::string PlayerRestoreSequence(bool popFlags) {
    // CAN first: output cut off in the middle of an escape sequence (a stop,
    // a kill) would otherwise swallow the start of what follows.
    return std::string("\x18\x1b[?2026l") + (popFlags ? "\x1b[<u" : "") + "\x1b[0m\x1b[?25h\x1b[?1049l";
}

bool TerminalAvailable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

int PlayInTerminal(const TerminalPlay& play) {
    if (!TerminalAvailable()) {
        std::fprintf(stderr, "emulator-mgba: no display and no terminal to play in\n");
        return 1;
    }
    // The terminal as it is, saved before anything can end the play; a stop
    // signal from now on ends it the ordinary way.
    ModesSaved = tcgetattr(STDIN_FILENO, &SavedModes) == 0;
    SavedInputFlags = fcntl(STDIN_FILENO, F_GETFL);
    TakeSignals();
    std::string header(0x150, '\0');
    {
        std::ifstream image(play.Image, std::ios::binary);
        image.read(header.data(), static_cast<std::streamsize>(header.size()));
        header.resize(static_cast<std::size_t>(image.gcount()));
    }
    static mLogger quiet{DiscardLog, nullptr};
    mLogSetDefaultLogger(&quiet);
    mCore* core = mCoreFind(play.Image.c_str());
    if (!core || !core->init(core)) {
        std::fprintf(stderr, "emulator-mgba: %s is not a cart image the emulator can run\n", play.Name.c_str());
        return 1;
    }
    mCoreInitConfig(core, nullptr);
    mCoreConfig settings;
    mCoreConfigInit(&settings, nullptr);
    for (const auto& [key, value] : play.Settings) mCoreConfigSetValue(&settings, key.c_str(), value.c_str());
    mCoreLoadForeignConfig(core, &settings);
    static std::uint32_t pixels[256 * 224];
    core->setVideoBuffer(core, reinterpret_cast<color_t*>(pixels), 256);
    if (!mCoreLoadFile(core, play.Image.c_str())) {
        std::fprintf(stderr, "emulator-mgba: cannot load %s\n", play.Name.c_str());
        mCoreConfigDeinit(&settings);
        core->deinit(core);
        return 1;
    }
    if (!play.Save.empty()) mCoreLoadSaveFile(core, play.Save.c_str(), false);
    core->reset(core);
    if (!play.Cheats.empty()) {
        if (mCheatDevice* device = core->cheatDevice(core)) {
            mCheatSet* set = device->createSet(device, nullptr);
            for (const std::string& code : play.Cheats) mCheatAddLine(set, code.c_str(), 0);
            mCheatAddSet(device, set);
        }
    }
    Sound sound;
    OpenSound(sound, play);
    if (sound.Device) {
        core->setAudioBufferSize(core, 2048);
        blip_set_rates(core->getAudioChannel(core, 0), core->frequency(core), sound.Rate);
        blip_set_rates(core->getAudioChannel(core, 1), core->frequency(core), sound.Rate);
    }

    // The terminal: taken.
    std::string input;
    {
        struct termios quiet = SavedModes;  // no echo of the protocol's answers
        quiet.c_lflag &= ~(ECHO | ICANON);
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    bool kitty = AskKeyboardProtocol(input);
    std::snprintf(RestoreText, sizeof RestoreText, "%s", PlayerRestoreSequence(kitty).c_str());
    EnterPlayMode(kitty);

    const std::string title = ShownTitle(header);
    const char* colourTerm = std::getenv("COLORTERM");
    const bool trueColour =
        colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    HeldKeys keys;
    keys.Releases = kitty;
    Output out;
    int columns = 0, rows = 0;
    TerminalSize(columns, rows);
    PictureFit fit = FitPicture(columns, rows);
    std::vector<Cell> cells, shown;
    std::string status;
    bool noticeShown = false;
    double start = Now(), next = start, secondStart = start, escAt = 0;
    int drawnThisSecond = 0, fps = 0;

    while (!StopRequested && !out.Gone) {
        double now = Now();
        if (play.Seconds > 0 && now - start >= play.Seconds) break;
        if (Continued) {
            Continued = 0;
            // The rest of a frame cut off by the stop goes; the screen is drawn whole.
            out.Pending.clear();
            out.Sent = 0;
            EnterPlayMode(kitty);
            Resized = 1;
            next = now;
        }
        if (Resized) {
            Resized = 0;
            TerminalSize(columns, rows);
            fit = FitPicture(columns, rows);
            shown.clear();
            status.clear();
            noticeShown = false;
            out.Pending += "\x1b[0m\x1b[2J";
        }

        // The keys that came.
        char bytes[512];
        ssize_t n;
        while ((n = read(STDIN_FILENO, bytes, sizeof bytes)) > 0) input.append(bytes, static_cast<std::size_t>(n));
        if (n < 0 && errno == EIO) out.Gone = true;  // the terminal hung up
        bool quit = false;
        while (!input.empty()) {
            // A sequence cut off at the end of the input (a lone Esc, or Esc
            // and "[" with nothing after) is complete once nothing has
            // followed it for a moment; until then the next bytes may finish it.
            bool complete = escAt != 0 && now - escAt >= EscSeconds;
            KeyEvent event;
            std::size_t used = DecodeKey(input.data(), input.size(), complete, event);
            if (used == 0) {
                if (escAt == 0) escAt = now;
                break;
            }
            input.erase(0, used);
            escAt = 0;
            if (event.Action == KeyAction::Quit) quit = true;
            else if (event.Action == KeyAction::Suspend) {
                kill(0, SIGTSTP);
            } else NoteKey(keys, event, now);
        }
        if (quit) break;

        if (fit.TooSmall) {
            // Paused until the terminal is large enough again.
            if (!noticeShown) {
                // In lines short enough for a narrow terminal.
                char notice[160];
                std::snprintf(notice, sizeof notice,
                              "\x1b[0m\x1b[2J\x1b[1;1HThe terminal is %dx%d;\x1b[2;1Hthe game needs at least %dx%d."
                              "\x1b[3;1HPaused until it is larger.\x1b[4;1HEsc quits.",
                              columns, rows, MinimumColumns, MinimumRows);
                out.Pending += notice;
                noticeShown = true;
            }
            Flush(out);
            pollfd wait{STDIN_FILENO, POLLIN, 0};
            if (poll(&wait, 1, 50) > 0 && (wait.revents & (POLLHUP | POLLERR))) out.Gone = true;
            next = Now();
            continue;
        }

        core->setKeys(core, HeldMask(keys, now));
        core->runFrame(core);
        QueueSound(sound, core);

        // A frame is drawn only once the last one is out; otherwise it is dropped.
        Flush(out);
        if (out.Pending.empty()) {
            FrameToCells(pixels, 256, fit, cells);
            // Written straight into the output, whose room stays from frame to frame.
            const std::string_view begin = "\x1b[?2026h";
            out.Pending = begin;
            AppendChangedCells(cells, shown, fit, trueColour, out.Pending);
            std::string line = StatusLine(title, fps, columns);
            if (line != status) {
                char move[24];
                std::snprintf(move, sizeof move, "\x1b[%d;1H\x1b[2K", fit.Top + fit.Rows + 1);
                out.Pending += move + line;
                status = line;
            }
            if (out.Pending.size() == begin.size()) {
                out.Pending.clear();  // nothing changed: nothing is written
            } else {
                out.Pending += "\x1b[?2026l";
                Flush(out);
            }
            ++drawnThisSecond;
        }
        if (now - secondStart >= 1.0) {
            fps = static_cast<int>(drawnThisSecond / (now - secondStart) + 0.5);
            drawnThisSecond = 0;
            secondStart = now;
        }

        // Paced to the Game Boy's rate; a run far behind starts afresh rather
        // than racing to catch up.
        next += FrameSeconds;
        if (play.NoDelay || Now() - next > 0.25) next = Now();
        for (double left; (left = next - Now()) > 0 && !StopRequested;) {
            pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
            int count = out.Pending.empty() ? 1 : 2;
            if (poll(wait, count, static_cast<int>(left * 1000) + 1) > 0) {
                if (wait[0].revents & (POLLHUP | POLLERR)) {
                    out.Gone = true;
                    break;
                }
                if (count == 2 && (wait[1].revents & POLLOUT)) Flush(out);
                if (wait[0].revents & POLLIN) break;
            }
        }
    }

    // The save reaches its file when the cart is unloaded.
    core->unloadROM(core);
    mCoreConfigDeinit(&settings);
    core->deinit(core);
    CloseSound(sound);
    if (!out.Gone) {
        fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags);
        Flush(out);
    }
    RestoreTerminal();
    if (StopRequested) return 128 + StopRequested;
    return out.Gone ? 128 + SIGHUP : 0;
}
