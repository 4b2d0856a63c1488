// The program driver: start-up with its switches and the direct run, the
// main loop, and shutdown.
#include "control/driver.h"

#include <cstdlib>

#include "browser/commands.h"
#include "browser/screen.h"
#include "browser/selection.h"
#include "catalogue/build.h"
#include "catalogue/entry.h"
#include "catalogue/runner.h"
#include "config/config.h"
#include "config/options.h"
#include "config/search.h"
#include "genie/codelist.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "schemes/scheme.h"
#include "textui/keyboard.h"
#include "textui/mouse.h"

namespace {
// Opened under the -R switch only; the handle lives in State.DebugLog, where -1 means no open log.
const char* const DebugLogName = "C:\\TESTING.TST";

// Hundredths of a second since midnight serve as the seed: 12:34:56.78 gives 45296 * 100 + 78 =
// 4529678. The largest value, 8639999 just before midnight, fits an int.
void SeedRandomNumbers() {
    int hour, minute, second, hundredths;
    DosGetTime(hour, minute, second, hundredths);
    std::srand(static_cast<unsigned>(((hour * 60 + minute) * 60 + second) * 100 + hundredths));
}

// What the per-user tree's set-up could not link, said before anything
// else: without it the browser would list no cart and give no reason.
void ShowSetUpFaults() {
    // The faults don't stop the start: they are listed one per line, and a single Enter lets
    // StartUp go on.
    const std::vector<std::string>& faults = DosStartUpFaults();
    if (faults.empty()) return;
    for (const std::string& fault : faults) WriteTextLine(fault);
    WriteTextLine("Hit Enter to continue");
    WaitForEnter();
}
}  // namespace

bool SetUpDosView(const std::string& programHostPath, std::string& message, bool createNothing, bool* treeMissing) {
    // On failure the program's path is not recorded, and message and treeMissing are left as
    // DosStartUp set them.
    if (!DosStartUp(message, createNothing, treeMissing)) return false;
    DosSetProgramHostPath(programHostPath);
    return true;
}

void EnterGamesFolder() {
    DosSelectDrive(3);
    DosChangeDir("\\GAMEBOY\\GAMES");
}

void StartUp(const std::vector<std::string>& arguments) {
    Config = CartixConfig();
    State.DebugMode = false;
    State.ConfigFound = false;
    State.DebugLogFile = false;
    State.CdromMode = false;
    State.LogSilenced = true;
    ClearScreen();
    ShowSetUpFaults();
    // Taken before FindConfig, which may leave another directory current; ShutDown returns here.
    State.StartDir = GetDir(0);

    for (const std::string& argument : arguments) {
        Text upper = UpperCase(argument);
        if (upper == "-D") State.DebugMode = true;
        else if (upper == "-Q") State.LogSilenced = false;
    }
    // -D and -Q count in any position, -R only as the first argument. Handled after the loop, it
    // switches on debug mode and the log by itself.
    std::string first = arguments.empty() ? std::string() : arguments[0];
    if (UpperCase(first) == "-R") {
        State.DebugLogFile = true;
        State.DebugMode = true;
        State.LogSilenced = false;
    }
    // Debug mode keeps every wait.
    if (State.DebugMode) State.QuickMode = false;

    if (State.DebugMode) {
        WriteTextLine("Debug mode activated ... should be used for testing only ...");
        WaitForEnter();
    }
    if (State.DebugLogFile) {
        int handle = -1;
        int code = DosCreate(DebugLogName, handle);
        // A failed create is not raised here. The code is kept, and the next ProgressLog call,
        // unsilenced by -R, raises it as an I/O error.
        State.DebugLog = code == DosOk ? handle : -1;
        State.DebugLogError = code;
    }
    FindConfig();
    SeedRandomNumbers();
    ProgressLog("Scanning/Reading CARTIX.CFG ...");
    ReadConfig(Config);

    // A direct run needs exactly one argument, so "-D GAME" opens the browser. It comes after
    // ReadConfig because DirectRun uses the configured program paths.
    if (arguments.size() == 1) {
        Text upper = UpperCase(arguments[0]);
        if (!(upper == "-D") && !(upper == "-R")) DirectRun(arguments[0]);
    }

    Browser.TopEntry = -1;
    Browser.CursorRow = -1;
    EnterGamesFolder();
    BuildCatalogue();
    LogDebug("Initiating mouse system ...");
    MouseReset();
    MouseShow();
    MouseMoveTo(32, 15);
    // The pointer already stands on the first corner, 32,15, of the range it is now held to.
    MouseLimit(32, 15, 59, 17);
    DrawBrowser(Config);
}

void DirectRun(const std::string& argument) {
    Text cart(argument);
    if (UpperCase(RightPart(cart, 4)) == ".ZIP") RunQuiet(Config.PkunzipPath, cart);
    // A name without a dot gets the extension: TETRIS becomes TETRIS.gb. If no such file can be
    // opened, the return below lets StartUp carry on into the browser.
    if (cart.View().find('.') == std::string_view::npos) cart += ".gb";
    if (!FileExists(cart)) return;
    TextColour(0);
    TextBackground(0);
    ClearScreen();
    RunChildProgram(Config.EmulatorPath, " " + EmulatorOptions(Config) + " " + cart, ChildOutput::InView,
                    ProgramSearch::AsNamed);
    EndProgram(0);
}

// The list is shown afresh before each command, and CmdQuit too passes through DoCommand before
// the loop ends.
void MainLoop() {
    std::uint8_t code;
    do {
        ShowList();
        code = ReadCommand();
        DoCommand(code);
    } while (code != CmdQuit);
}

void ShutDown() {
    ChDir(State.StartDir.Str());
    WriteConfig(Config);
    GotoXY(1, 25);
    ProgressLog("Thank you for running Cartix... Shutting down.");
    ClearCatalogue();
    LogDebug("!! Disposing records ...");
    LogDebug("!! Shutting down mouse system ...");
    MouseHide();
    // Closed last, since the log calls above may still write to it. The -1 keeps the closed handle
    // from being used again.
    if (State.DebugLogFile && State.DebugLog >= 0) {
        CheckIo(DosClose(State.DebugLog), "closing C:\\TESTING.TST");
        State.DebugLog = -1;
    }
}

// Expects SetUpDosView to have succeeded. The catalogue is created first because StartUp fills it.
int RunProgram(const std::vector<std::string>& arguments) {
    MouseReset();
    CreateCatalogue();
    StartUp(arguments);
    MainLoop();
    ShutDown();
    return 0;
}

// This clears StartDir and ConfigFound as well, so a caller such as CheckConfig sets StartDir
// afterwards.
void ResetProgramState() {
    ReleaseCatalogue();
    State = ProgramState();
    Config = CartixConfig();
    CurrentScheme = ColourScheme();
    GenieCodes = GenieCodeList();
    Browser = BrowserPosition();
    OutputRedirected = false;
    MouseState = MouseStateRecord{};
    ResetChildPrograms();
}
