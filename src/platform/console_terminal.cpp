// The terminal console (ncursesw): shows the virtual screen at the top-left
// of the terminal in the sixteen text-mode colours with the code page 437
// glyphs, and the preview pane beside or below it on a terminal large
// enough; turns terminal keys into DOS key codes and xterm mouse reports
// into the mouse driver's state, and gives the terminal back as it found it
// on every way out.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture.h"
#include "platform/console_backend.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pane.h"

namespace {

struct TerminalRecord {
    SCREEN* Screen = nullptr;
    FILE* Out = nullptr;
    FILE* In = nullptr;
    int Fd = -1;
    bool Suspended = false;
    bool Mouse = false;  // the terminal sends mouse reports
    bool TooSmall = false;
    int NoticeRows = 0, NoticeColumns = 0;  // the size the notice was drawn for
    int ColourDepth = 0;  // 0 none, 8, 16 or 256
    bool BrightPairs = false;  // a pair for each of the 16 text colours
    bool RedrawAll = true;  // the whole screen is to be drawn again
    unsigned long ShownChanges = 0;  // the record's change count when last drawn
    int ShownCursorX = 0, ShownCursorY = 0;
    int ShownPointerX = -1, ShownPointerY = -1;
    termios SavedModes{};
    bool HaveSavedModes = false;
    char Restore[512] = {};  // what puts the terminal back, for a signal handler

    // The size the screen was laid out for, and the pane it has there.
    int Rows = 0, Columns = 0;
    PaneShape Pane;
    bool TrueColour = false;  // the terminal says it takes 24-bit colours
    // What the pane is to show. Its lines are cells of curses's own; the
    // picture is written beside curses as escape sequences, so it is drawn
    // again after every time curses draws the whole terminal.
    std::vector<std::uint32_t> PanePixels;
    std::vector<PaneLine> PaneLines;
    bool PaneChanged = false;  // what the pane shows has changed since it was drawn
    bool RepaintPane = false;  // the whole terminal is drawn anew: the picture with it
    PictureFit PaneFit;  // where the picture goes
    int PaneTextTop = 0;  // the row of the first line of text
    std::vector<Cell> PaneShown;  // the picture's cells on the terminal; empty: none
};

TerminalRecord Terminal;

// A stopped program that goes on finds its screen drawn anew by curses, the
// pane's picture not with it.
volatile sig_atomic_t ContinuedNoted = 0;
struct sigaction ContinueAction;
void NoteContinued(int) { ContinuedNoted = 1; }

const char MouseOn[] = "\033[?1003h";
const char MouseOff[] = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";
// What a child may leave on: the kitty keyboard protocol's pushed flags
// (popped; a terminal without the protocol ignores the sequence) and an
// open synchronized update.
const char ChildLeftovers[] = "\033[<u\033[?2026l";

// DOS colour numbers in curses colours: the eight base colours, and the
// xterm 256-colour cells nearest the VGA text palette.
const short BaseColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
const short Palette256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

short CursesColour(int dos) {
    if (Terminal.ColourDepth >= 256) return Palette256[dos];
    if (Terminal.ColourDepth >= 16) return static_cast<short>(BaseColours[dos & 7] + (dos & 8));
    return BaseColours[dos & 7];
}

void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    int drawn = ColourDepthFor(COLORS, COLOR_PAIRS);
    Terminal.ColourDepth = drawn == 0 ? 0 : COLORS >= 256 ? 256 : COLORS >= 16 ? 16 : 8;
    if (drawn == 0) return;
    Terminal.BrightPairs = drawn == 16;
    // Pair number = colour * 8 + background; pair 0, the terminal's
    // default, becomes black on black like the rest of a DOS screen.
    assume_default_colors(CursesColour(0), CursesColour(0));
    int colours = Terminal.BrightPairs ? 16 : 8;
    for (int fg = 0; fg < colours; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            if (fg * 8 + bg != 0) init_pair(static_cast<short>(fg * 8 + bg), CursesColour(fg), CursesColour(bg));
}

void DrawCell(int x, int y, std::uint16_t cell) {
    int attribute = cell >> 8, fg = attribute & 15, bg = (attribute >> 4) & 7;
    attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (Terminal.ColourDepth == 0) {
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
    } else {
        if (!Terminal.BrightPairs) {
            if (fg & 8) attrs |= A_BOLD;
            fg &= 7;
        }
        pair = static_cast<short>(fg * 8 + bg);
    }
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(static_cast<std::uint8_t>(cell & 0xFF))), 0};
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    mvadd_wch(y, x, &cc);
}

// Outside the 80x25 screen every cell holds a blank of its own colours, so
// that curses counts the rest of each row as written: it then never clears
// to the end of a row, nor shifts a row's cells, across the pane. Black in
// every colour depth; bright, so no depth takes it for curses's own blank.
constexpr std::uint16_t OutsideCell = 0x0F20;

// The pane's place on a terminal of the size laid out: the picture at its
// top-left, fitted into the room the lines of text leave under it.
void PlacePane() {
    const PaneShape& pane = Terminal.Pane;
    int left = pane.Left + 1, top = pane.Top + 1, columns = pane.Columns - 2, rows = pane.Rows - 2;
    Terminal.PaneFit = FitPictureIn(left, top, columns, rows - PaneTextLines - 1);
    Terminal.PaneFit.Left = left;
    Terminal.PaneFit.Top = top;
    Terminal.PaneTextTop = Terminal.PaneFit.TooSmall ? top : top + Terminal.PaneFit.Rows + 1;
}

// The pane's lines of text, in the cells curses keeps, each cut at the
// pane's edge and the rest of its row blank.
void DrawPaneLines() {
    const PaneShape& pane = Terminal.Pane;
    int left = pane.Left + 1, right = pane.Left + pane.Columns - 1;
    for (int i = 0; i < PaneTextLines; ++i) {
        int y = Terminal.PaneTextTop + i;
        if (y >= pane.Top + pane.Rows) break;
        const PaneLine* line = i < static_cast<int>(Terminal.PaneLines.size()) ? &Terminal.PaneLines[i] : nullptr;
        for (int x = left; x < right; ++x) {
            std::size_t at = static_cast<std::size_t>(x - left);
            bool inText = line && at < line->Text.size();
            DrawCell(x, y,
                     inText
                         ? static_cast<std::uint16_t>(line->Attribute << 8 | static_cast<std::uint8_t>(line->Text[at]))
                         : OutsideCell);
        }
    }
}

// Lays the screen out for the terminal's size: the cells outside the 80x25
// screen, and the pane when there is room for one. Everything is drawn
// anew.
void LayOutTerminal(int rows, int columns) {
    Terminal.Rows = rows;
    Terminal.Columns = columns;
    Terminal.Pane = PaneShapeFor(columns, rows);
    if (Terminal.Pane.Exists()) {
        for (int y = 0; y < rows; ++y)
            for (int x = y < ScreenRows ? ScreenColumns : 0; x < columns; ++x) DrawCell(x, y, OutsideCell);
        PlacePane();
        DrawPaneLines();
    }
    clearok(curscr, TRUE);
    Terminal.RedrawAll = true;
    Terminal.RepaintPane = true;
}

// The pane's picture, or its blank where the terminal shows one and none is
// to be, written as escape sequences with curses's cursor and colours kept
// around them.
void DrawPanePicture() {
    if (Terminal.RepaintPane) Terminal.PaneShown.clear();
    Terminal.RepaintPane = false;
    const PictureFit& fit = Terminal.PaneFit;
    if (!Terminal.Pane.Exists() || fit.TooSmall) return;
    std::string out = "\0337";
    if (!Terminal.PanePixels.empty()) {
        std::vector<Cell> cells;
        FrameToCells(Terminal.PanePixels.data(), PanePictureWidth, fit, cells);
        AppendChangedCells(cells, Terminal.PaneShown, fit, Terminal.TrueColour, out);
    } else if (!Terminal.PaneShown.empty()) {
        out += "\033[0m";
        if (Terminal.ColourDepth > 0) {
            char* background = tigetstr("setab");
            if (background && background != reinterpret_cast<char*>(-1)) out += tiparm(background, CursesColour(0));
        }
        char move[32];
        for (int row = 0; row < fit.Rows; ++row) {
            std::snprintf(move, sizeof move, "\033[%d;%dH", fit.Top + row + 1, fit.Left + 1);
            out += move;
            out.append(static_cast<std::size_t>(fit.Columns), ' ');
        }
        out += "\033[0m";
        Terminal.PaneShown.clear();
    }
    out += "\0338";
    if (out.size() > 4 && Terminal.Out) {
        std::fwrite(out.data(), 1, out.size(), Terminal.Out);
        std::fflush(Terminal.Out);
    }
}

void AppendCapability(std::string& out, const char* name) {
    char* s = tigetstr(name);
    if (s && s != reinterpret_cast<char*>(-1)) out += s;
}

void WriteTerminal(const char* bytes) {
    if (Terminal.Out) {
        std::fputs(bytes, Terminal.Out);
        std::fflush(Terminal.Out);
    }
}

[[noreturn]] void TerminalFailure(const std::string& why) {
    std::fprintf(stderr, "cartix: %s (CARTIX_CONSOLE=headless runs without a terminal)\n", why.c_str());
    std::exit(2);
}

// A terminal character or key into the keyboard buffer.
void TypeTerminalKey(int status, wint_t ch) {
    DosKey key = KeyOfCursesInput(status == KEY_CODE_YES, static_cast<std::uint32_t>(ch));
    if (key.Count) TypeKeys(key.Bytes, key.Count);
}

void TakeMouseEvent() {
    MEVENT event;
    if (getmouse(&event) != OK) return;
    ReportMouseMove(event.x, event.y);
    if (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED)) ReportMousePress(event.x, event.y);
    if (event.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED)) ReportMouseRelease();
}

void TerminalShow();

// Keys that terminals of the xterm family send whatever their description
// says: both forms of Home and End, Shift-Tab, and the keypad in
// application mode (the mode curses puts it in), read as with Num Lock off.
// A sequence the description binds to a named key keeps its meaning; one
// bound only to a key of its own (an extended name, past KEY_MAX) is taken.
void DefineCommonKeys() {
    static const struct {
        const char* Sequence;
        int Key;
    } Common[] = {
        {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END}, {"\033[H", KEY_HOME},
        {"\033[F", KEY_END},   {"\033OH", KEY_HOME}, {"\033OF", KEY_END},   {"\033[Z", KEY_BTAB}, {"\033Ow", KEY_A1},
        {"\033Oy", KEY_A3},    {"\033Oq", KEY_C1},   {"\033Os", KEY_C3},    {"\033Ou", KEY_B2},   {"\033Ox", KEY_UP},
        {"\033Or", KEY_DOWN},  {"\033Ot", KEY_LEFT}, {"\033Ov", KEY_RIGHT}, {"\033Op", KEY_IC},   {"\033On", KEY_DC},
        {"\033OM", KEY_ENTER},
    };
    for (const auto& k : Common) {
        int bound = key_defined(k.Sequence);
        if (bound > KEY_MAX) define_key(k.Sequence, 0);
        if (bound == 0 || bound > KEY_MAX) define_key(k.Sequence, k.Key);
    }
}

// Takes what the terminal has sent, waiting up to `milliseconds` (-1: until
// something comes) for the first event.
void TakeInput(int milliseconds) {
    wtimeout(stdscr, milliseconds);
    for (;;) {
        wint_t ch = 0;
        int status = wget_wch(stdscr, &ch);
        if (status == ERR) return;
        if (status == KEY_CODE_YES && ch == KEY_MOUSE) TakeMouseEvent();
        else if (status == KEY_CODE_YES && ch == KEY_RESIZE) TerminalShow();
        else TypeTerminalKey(status, ch);
        wtimeout(stdscr, 0);
    }
}

// Waits for a key with the terminal raw just for the read; a key's whole
// sequence arrives at once.
void TakeRawKey() {
    int fd = fileno(Terminal.In);
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    unsigned char bytes[32];
    ssize_t count = 0;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, -1) > 0) count = read(fd, bytes, sizeof bytes);
    tcsetattr(fd, TCSANOW, &saved);
    if (count <= 0) return;
    DosKey key = KeyOfTerminalBytes(bytes, static_cast<int>(count));
    if (key.Count) TypeKeys(key.Bytes, key.Count);
}

bool TerminalStart(bool wantMouse) {
    Terminal = TerminalRecord{};
    // The glyphs go out as UTF-8 whatever the user's locale.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    // The screen is drawn on the terminal itself, never through standard
    // output, which child programs may have redirected.
    Terminal.Fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (Terminal.Fd < 0) TerminalFailure("no terminal to draw on");
    Terminal.HaveSavedModes = tcgetattr(Terminal.Fd, &Terminal.SavedModes) == 0;
    int inFd = fcntl(Terminal.Fd, F_DUPFD_CLOEXEC, 3);
    Terminal.Out = fdopen(Terminal.Fd, "w");
    Terminal.In = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!Terminal.Out || !Terminal.In) TerminalFailure("cannot open the terminal");
    Terminal.Screen = newterm(nullptr, Terminal.Out, Terminal.In);
    if (!Terminal.Screen) {
        const char* term = std::getenv("TERM");
        TerminalFailure(std::string("cannot use the terminal type ") + (term ? term : "(TERM unset)"));
    }
    set_term(Terminal.Screen);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    DefineCommonKeys();
    meta(stdscr, TRUE);
    set_escdelay(25);
    SetUpColours();

    std::string restore = MouseOff;
    AppendCapability(restore, "sgr0");
    AppendCapability(restore, "cnorm");
    AppendCapability(restore, "rmkx");
    AppendCapability(restore, "rmcup");
    std::snprintf(Terminal.Restore, sizeof Terminal.Restore, "%s", restore.c_str());

    if (wantMouse) {
        mouseinterval(0);
        Terminal.Mouse =
            mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | REPORT_MOUSE_POSITION, nullptr) != 0;
        if (Terminal.Mouse) WriteTerminal(MouseOn);
    }
    const char* colourTerm = std::getenv("COLORTERM");
    Terminal.TrueColour =
        colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    struct sigaction noteContinued = {};
    noteContinued.sa_handler = NoteContinued;
    noteContinued.sa_flags = SA_RESTART;
    sigemptyset(&noteContinued.sa_mask);
    sigaction(SIGCONT, &noteContinued, &ContinueAction);
    clearok(curscr, TRUE);
    TerminalShow();
    return Terminal.Mouse;
}

void TerminalStop() {
    if (!Terminal.Screen) return;
    if (!Terminal.Suspended) {
        WriteTerminal(MouseOff);
        endwin();
    }
    delscreen(Terminal.Screen);
    std::fclose(Terminal.Out);
    std::fclose(Terminal.In);
    sigaction(SIGCONT, &ContinueAction, nullptr);
    Terminal = TerminalRecord{};
}

void TerminalSuspend() {
    if (!Terminal.Screen || Terminal.Suspended) return;
    WriteTerminal(MouseOff);
    endwin();
    Terminal.Suspended = true;
}

void TerminalResume() {
    if (!Terminal.Screen || !Terminal.Suspended) return;
    Terminal.Suspended = false;
    // A child may have ended without giving back what it set (killed, say):
    // descriptors left non-blocking, keyboard-protocol flags pushed, a
    // synchronized update left open. The program's own state is set again.
    for (int fd : {0, 1, 2, Terminal.Fd})
        if (isatty(fd)) {
            int flags = fcntl(fd, F_GETFL);
            if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    WriteTerminal(ChildLeftovers);
    reset_prog_mode();
    if (Terminal.Mouse) WriteTerminal(MouseOn);
    clearok(curscr, TRUE);
    Terminal.RedrawAll = true;
    Terminal.RepaintPane = true;
    TerminalShow();
}

void TerminalShow() {
    if (!Terminal.Screen || Terminal.Suspended) return;
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    if (rows < ScreenRows || columns < ScreenColumns) {
        if (Terminal.TooSmall && rows == Terminal.NoticeRows && columns == Terminal.NoticeColumns) return;
        Terminal.TooSmall = true;
        Terminal.NoticeRows = rows;
        Terminal.NoticeColumns = columns;
        attrset(Terminal.ColourDepth ? COLOR_PAIR(7) : A_NORMAL);
        erase();
        mvaddnstr(0, 0, "Cartix needs a terminal of at least 80 columns and 25 rows.", columns);
        refresh();
        return;
    }
    if (Terminal.TooSmall) {
        Terminal.TooSmall = false;
        erase();
        Terminal.Rows = 0;  // laid out again below, the notice gone
    }
    if (rows != Terminal.Rows || columns != Terminal.Columns) LayOutTerminal(rows, columns);
    if (ContinuedNoted) {
        ContinuedNoted = 0;
        Terminal.RepaintPane = true;
    }
    bool pane = Terminal.Pane.Exists() && (Terminal.PaneChanged || Terminal.RepaintPane);
    int px = -1, py = -1;
    if (MousePointerShown()) {
        px = Console.MouseColumn;
        py = Console.MouseRow;
    }
    bool pointerMoved = px != Terminal.ShownPointerX || py != Terminal.ShownPointerY;
    bool changed = Terminal.RedrawAll || Terminal.ShownChanges != Console.Changes;
    if (!changed && !pointerMoved && !pane && Terminal.ShownCursorX == Console.CursorX &&
        Terminal.ShownCursorY == Console.CursorY)
        return;
    if (changed) {
        for (int y = 0; y < ScreenRows; ++y)
            for (int x = 0; x < ScreenColumns; ++x) DrawCell(x, y, Console.Cells[y][x]);
    } else if (pointerMoved && Terminal.ShownPointerX >= 0) {
        DrawCell(Terminal.ShownPointerX, Terminal.ShownPointerY,
                 Console.Cells[Terminal.ShownPointerY][Terminal.ShownPointerX]);
    }
    // The DOS text pointer: the cell under it with its attribute inverted.
    if (px >= 0 && px < ScreenColumns && py < ScreenRows)
        DrawCell(px, py, static_cast<std::uint16_t>(Console.Cells[py][px] ^ 0x7700));
    Terminal.RedrawAll = false;
    Terminal.ShownChanges = Console.Changes;
    Terminal.ShownPointerX = px;
    Terminal.ShownPointerY = py;
    Terminal.ShownCursorX = Console.CursorX;
    Terminal.ShownCursorY = Console.CursorY;
    if (pane && Terminal.PaneChanged) DrawPaneLines();
    move(Console.CursorY - 1, Console.CursorX - 1);
    refresh();
    if (pane) {
        Terminal.PaneChanged = false;
        DrawPanePicture();
    }
}

void TerminalWaitKey() {
    for (;;) {
        TakeInput(-1);
        if (!Console.Keys.empty()) return;
        TerminalShow();
    }
}

void TerminalWaitKeyOverChildOutput() {
    if (!Terminal.Screen) return;
    // Leaving the program's screen shows the terminal's own, where the child wrote.
    TerminalSuspend();
    while (Console.Keys.empty()) TakeRawKey();
    TerminalResume();
}

void TerminalLook(bool) { TakeInput(10); }

void TerminalMouseRead() {
    if (Terminal.Screen && !Terminal.Suspended) TakeInput(0);
}

void TerminalBeep() {
    if (Terminal.Screen && !Terminal.Suspended) beep();
}

void TerminalDelay(int milliseconds) {
    if (milliseconds > 0) napms(milliseconds);
}

// Only what is safe in a signal handler: the saved terminal modes, and the
// sequences that leave the alternate screen and turn the mouse reports off.
void TerminalSignalRestore() {
    if (Terminal.Fd < 0) return;
    if (write(Terminal.Fd, Terminal.Restore, std::strlen(Terminal.Restore)) < 0) return;
    if (Terminal.HaveSavedModes) tcsetattr(Terminal.Fd, TCSANOW, &Terminal.SavedModes);
}

PaneShape TerminalPane() { return Terminal.Screen && !Terminal.TooSmall ? Terminal.Pane : PaneShape{}; }

void TerminalShowPane(const std::vector<std::uint32_t>& pixels, const std::vector<PaneLine>& lines) {
    if (!Terminal.Screen) return;
    bool picture = pixels.size() == static_cast<std::size_t>(PanePictureWidth) * PanePictureHeight;
    Terminal.PanePixels = picture ? pixels : std::vector<std::uint32_t>();
    Terminal.PaneLines = lines;
    Terminal.PaneChanged = true;
    TerminalShow();
}

}  // namespace

const ConsoleBackendOps TerminalConsole = {.Start = TerminalStart,
                                           .Stop = TerminalStop,
                                           .Show = TerminalShow,
                                           .WaitKey = TerminalWaitKey,
                                           .WaitKeyOverChildOutput = TerminalWaitKeyOverChildOutput,
                                           .Look = TerminalLook,
                                           .MouseRead = TerminalMouseRead,
                                           .Beep = TerminalBeep,
                                           .Delay = TerminalDelay,
                                           .Suspend = TerminalSuspend,
                                           .Resume = TerminalResume,
                                           .RestoreOnSignal = TerminalSignalRestore,
                                           .CountsBeeps = false,
                                           .Pane = TerminalPane,
                                           .ShowPane = TerminalShowPane};
