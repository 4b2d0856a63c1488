// The set-up check: the terminal, the drives, cartix.cfg, the three program
// paths, the emulator adapter and the games folder, in the order a start
// meets them. The DOS view starts without creating the per-user tree; the
// console is never started, so the configuration search's lines stay on the
// virtual screen and the terminal is left as it is. What the next start of
// the per-user tree makes by itself (the tree, cartix.cfg, the links to the
// shipped tools) is a note; only what it cannot mend is a fault.
#include "control/check.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "browser/preview.h"
#include "config/config.h"
#include "config/questionnaire.h"
#include "config/search.h"
#include "control/driver.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/errors.h"
#include "platform/exec.h"
#include "platform/hostprobe.h"
#include "platform/mgbafrontend.h"
#include "platform/pane.h"
#include "progress/state.h"
#include "textui/text.h"

namespace {

// The smallest terminal that shows a cart at one cell per pixel column:
// 160 columns, 72 rows of half-block cells and the status line.
constexpr int FullPictureColumns = 160;
constexpr int FullPictureRows = 73;

enum class Verdict { Ok, Note, Fault };

struct CheckReport {
    std::string Lines;
    int Faults = 0;
};

// Paths come from cartix.cfg and the host: a control character, or a byte
// that is no part of a UTF-8 character, is written as \xNN, never raw.
std::string Printable(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b >= 0xC2 && b <= 0xF4 ? (b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4) : 1;
        bool whole = length > 1 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // U+0080 to U+009F are control characters too.
        if (whole && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) whole = false;
        if (whole) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (b >= 32 && b < 127) {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
        ++i;
    }
    return out;
}

void Say(CheckReport& report, std::string_view item, Verdict verdict, const std::string& detail) {
    std::string label = std::string(item) + ":";
    if (label.size() < 14) label.resize(14, ' ');
    const char* word = verdict == Verdict::Ok ? "ok    " : verdict == Verdict::Note ? "note  " : "FAULT ";
    report.Lines += label + word + Printable(detail) + "\n";
    if (verdict == Verdict::Fault) ++report.Faults;
}

std::string Size(int columns, int rows) { return std::to_string(columns) + "x" + std::to_string(rows); }

// The terminal on standard output: its size, its colours, and how a cart
// played inside it is shown. True when there is one, for the adapter's
// choice below.
bool CheckTerminal(CheckReport& report) {
    TerminalFacts t = ProbeTerminal();
    if (!t.Present) {
        Say(report, "terminal", Verdict::Fault,
            "standard output is no terminal; run cartix in a terminal of at least 80x25, its output not redirected");
        return false;
    }
    if (!t.TypeKnown) {
        Say(report, "terminal", Verdict::Fault,
            (t.Type.empty() ? std::string("TERM is not set") : "the terminal type " + t.Type + " is unknown") +
                "; set TERM to the terminal's type (for example xterm-256color)");
        return true;
    }
    if (!t.Addressable) {
        Say(report, "terminal", Verdict::Fault,
            "the terminal type " + t.Type +
                " cannot move the cursor; set TERM to the terminal's type (for example xterm-256color)");
        return true;
    }
    std::string size = Size(t.Columns, t.Rows);
    if (t.Columns < 80 || t.Rows < 25)
        Say(report, "terminal", Verdict::Fault,
            size + " is smaller than 80x25; make the window larger (or the font smaller) and check again");
    else Say(report, "terminal", Verdict::Ok, size + ", TERM " + t.Type);

    int depth = ColourDepthFor(t.Colours, t.ColourPairs);
    if (depth == 16) Say(report, "colours", Verdict::Ok, std::to_string(t.Colours) + " colours");
    else if (depth == 8)
        Say(report, "colours", Verdict::Note,
            "8 colours: the bright shades show as the dark ones; a type such as xterm-256color has all 16");
    else
        Say(report, "colours", Verdict::Note,
            "no colours: drawn in black and white; a type such as xterm-256color has colours");

    if (t.Columns >= FullPictureColumns && t.Rows >= FullPictureRows)
        Say(report, "picture", Verdict::Ok, "a cart played in the terminal shows at full size (160x73 cells)");
    else
        Say(report, "picture", Verdict::Note,
            "a cart played in the terminal is scaled down to fit " + size + " (160x73 shows it at full size)");
    return true;
}

// The preview pane: on, off or without room in this terminal, and where its
// pictures are kept.
void CheckPreview(CheckReport& report) {
    PreviewSettings preview = ReadPreviewSettings();
    std::string cache = preview.Folder.empty() ? std::string() : "; pictures kept in " + preview.Folder;
    if (!preview.On) {
        Say(report, "preview", Verdict::Note, "off (CARTIX_PREVIEW=" + preview.Switch + ")" + cache);
        return;
    }
    if (preview.Folder.empty()) {
        Say(report, "preview", Verdict::Note,
            "off: no cache folder for its pictures (neither XDG_CACHE_HOME nor HOME is an absolute path)");
        return;
    }
    if (!preview.SecondsValid)
        Say(report, "preview", Verdict::Note,
            "CARTIX_PREVIEW_SECONDS=" + preview.SecondsSet +
                " is no number of seconds above 0 and at most 3600; each picture is taken after " + preview.Seconds);
    if (preview.Maker.empty()) {
        Say(report, "preview", Verdict::Note,
            "on, but cartix-preview is missing (beside cartix and in its libexec/cartix): only pictures already "
            "made are shown" +
                cache + "; install Cartix again (make install)");
        return;
    }
    TerminalFacts t = ProbeTerminal();
    PaneShape pane = PaneShapeFor(t.Columns, t.Rows);
    if (!t.Present)
        Say(report, "preview", Verdict::Note,
            "on where the terminal has room beside the browser (120 columns) or below it (45 rows)" + cache);
    else if (!pane.Exists())
        Say(report, "preview", Verdict::Note,
            "no room in this terminal (" + Size(t.Columns, t.Rows) + "): the pane needs 120 columns, or 45 rows" +
                cache);
    else
        Say(report, "preview", Verdict::Ok,
            "on, " + Size(pane.Columns, pane.Rows) + (pane.Top == 0 ? " beside" : " below") + " the browser" + cache);
}

// The drives, each with the host folder it maps. Anything but Started
// stops the usual checks as it stops a start; a per-user tree that is not
// there yet is made by the first start.
enum class Drives { Started, TreeMissing, Failed };

Drives CheckDrives(CheckReport& report, const std::string& programHostPath) {
    std::string message;
    bool mapped = !DosGetEnv("CARTIX_DRIVES").empty();
    bool treeMissing = false;
    if (!SetUpDosView(programHostPath, message, true, &treeMissing)) {
        if (treeMissing) {
            Say(report, "drives", Verdict::Note,
                message + ": the first start will create it as drive C:, with the shipped tools in C:\\UTIL");
            return Drives::TreeMissing;
        }
        std::string mend = mapped
            ? "; mend CARTIX_DRIVES (C=/dir;D=/dir2,cdrom): every folder an absolute path that exists"
            : "; mend CARTIX_HOME or the drives file of the per-user tree, or set CARTIX_DRIVES";
        Say(report, "drives", Verdict::Fault, message + mend);
        return Drives::Failed;
    }
    for (int drive = 0; drive < 26; ++drive) {
        if (!DosDriveMapped(drive)) continue;
        std::string root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
        std::string item = "drive " + root.substr(0, 1);
        std::string host = DosHostPath(root);
        DosSearch search;
        int code = DosFindFirst(root + "*.*", AttrAnyFile, search);
        if (code != DosOk && code != ErrNoMoreFiles)
            Say(report, item, Verdict::Fault,
                host + " cannot be read (DOS error " + std::to_string(code) +
                    "); give yourself read and search rights");
        else
            Say(report, item, Verdict::Ok,
                host + (DosIsCdromDrive(drive) ? " (CD-ROM)" : "") + (mapped ? "" : " (per-user tree)"));
    }
    return Drives::Started;
}

bool FolderTakesNewFiles(const Text& folder) {
    std::string path = folder.Str();
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    std::uint8_t attributes = 0;
    int drive = DosDriveOfPath(path);
    return DosGetAttributes(path, attributes) == DosOk && !(attributes & AttrReadOnly) && !DosIsCdromDrive(drive);
}

// The cartix.cfg, found and read by the start's own steps; the settings the
// start would use come back in `config`.
void CheckConfig(CheckReport& report, CartixConfig& config) {
    ResetProgramState();
    State.StartDir = GetDir(0);
    FindConfig();
    std::string where = (State.ConfigDir + "cartix.cfg").Str();
    if (State.ConfigFound) {
        std::size_t bytes = 0;
        try {
            if (ReadConfigRecord(config, bytes)) {
                Say(report, "cartix.cfg", Verdict::Ok, where + " (" + DosHostPath(where) + ")");
                return;
            }
            Say(report, "cartix.cfg", Verdict::Note,
                where + " is too short (" + std::to_string(bytes) +
                    " bytes): the next start asks the settings again and replaces it");
        } catch (const IoError& e) {
            // The start opens it for writing too, which a CD-ROM refuses.
            if (e.Code == ErrAccessDenied && DosIsCdromDrive(DosDriveOfPath(where)))
                Say(report, "cartix.cfg", Verdict::Fault,
                    where +
                        " lies on a CD-ROM drive, where a start cannot open it for writing and stops with I/O error "
                        "5; put a cartix.cfg on a drive that is no CD-ROM (C: is searched first)");
            else
                Say(report, "cartix.cfg", Verdict::Fault,
                    where + " cannot be read (DOS error " + std::to_string(e.Code) + "); mend its rights or delete it");
        }
    } else if (std::uint8_t attributes = 0;
               DosGetAttributes(where, attributes) == DosOk && (attributes & AttrReadOnly)) {
        // The search passes over a file it cannot write, and the save over it fails.
        Say(report, "cartix.cfg", Verdict::Fault,
            where +
                " is read-only: a start counts it as missing, asks the settings and cannot save them; make it "
                "writable (chmod u+w " +
                DosHostPath(where) + ")");
    } else if (FolderTakesNewFiles(State.ConfigDir)) {
        Say(report, "cartix.cfg", Verdict::Note,
            "not found: the first start asks the settings and saves them as " + where);
    } else {
        Say(report, "cartix.cfg", Verdict::Fault,
            "not found, and " + State.ConfigDir.Str() +
                ", where the first start would save it, takes no new file; put a cartix.cfg on a drive");
    }
    SetDefaultPaths(config);
}

// The per-user tree's link at `dosPath`, or none.
const ShippedLink* LinkAt(const std::vector<ShippedLink>& links, const Text& dosPath) {
    for (const ShippedLink& link : links)
        if (UpperCase(Text(link.DosPath)) == UpperCase(dosPath)) return &link;
    return nullptr;
}

// A link whose name is free: the next start makes it when the install holds
// the shipped tool, and cannot when it is missing.
void SayPendingLink(CheckReport& report, std::string_view item, const ShippedLink& link, std::string_view start) {
    if (!link.Program.empty())
        Say(report, item, Verdict::Note,
            link.DosPath + " is not there yet: the " + std::string(start) + " start will link the shipped " +
                link.Tool + " (" + link.Program + ") there");
    else
        Say(report, item, Verdict::Fault,
            link.DosPath + " cannot be linked: the shipped " + link.Tool + " is missing, expected as " + link.Expected +
                "; install Cartix again (make install)");
}

// A program path, resolved through the DOS view from the games folder,
// where the browser starts its children; `standard` is the path a new
// cartix.cfg would hold, `link` the per-user tree's link there, if any.
void CheckProgram(CheckReport& report, std::string_view item, const Text& path, const Text& standard,
                  std::string_view shipped, const ShippedLink* link, std::string_view start) {
    std::string dosPath = path.Str();
    std::string what = item == "emulator" ? "the emulator" : std::string(item);
    std::string mend = "; put " + what + " there (for example a link to the shipped " + std::string(shipped) + ")";
    if (link && !link->Program.empty())
        mend += ", or delete it: the next start links the shipped " + link->Tool + " there";
    if (State.ConfigFound && !(UpperCase(path) == UpperCase(standard)))
        mend += ", or delete cartix.cfg so that the next start asks again and sets " + standard.Str();
    if (dosPath.empty()) {
        Say(report, item, Verdict::Fault, "no path is set in cartix.cfg; delete cartix.cfg to be asked again");
        return;
    }
    std::string host;
    int code = DosProgramRunnable(dosPath, host);
    if (code != DosOk && link && !link->Taken) {
        SayPendingLink(report, item, *link, start);
        return;
    }
    std::string landing = DosHostPath(dosPath);
    switch (code) {
        case DosOk: Say(report, item, Verdict::Ok, dosPath + " (" + host + ")"); break;
        case ErrInvalidDrive:
            Say(report, item, Verdict::Fault,
                dosPath + " lies on a drive that is not mapped; map it in CARTIX_DRIVES" + mend);
            break;
        case ErrAccessDenied:
            Say(report, item, Verdict::Fault,
                dosPath + " (" + host + ") cannot be run: a folder, or no execute permission; chmod +x it" + mend);
            break;
        case ErrInvalidFormat:
            Say(report, item, Verdict::Fault,
                dosPath + " (" + host + ") is no program: neither a binary nor a #! script" + mend);
            break;
        default:
            Say(report, item, Verdict::Fault,
                dosPath + " not found" +
                    (landing.empty() ? std::string(" (its folder is missing)") : " (" + landing + ")") + mend);
    }
}

// The shipped mGBA adapter: where it plays, and whether mGBA and its
// library are there. Only when the emulator, the host file `host`, is it.
void CheckAdapter(CheckReport& report, const std::string& host, bool terminalAvailable) {
    std::string behind = HostFileNameBehind(host);
    if (behind.empty()) {
        Say(report, "mGBA adapter", Verdict::Note, "not looked at: the emulator path leads to no file");
        return;
    }
    if (behind != "emulator-mgba") {
        Say(report, "mGBA adapter", Verdict::Note,
            "not in use: the emulator is " + behind + ", so mGBA and libmgba are not needed");
        return;
    }
    std::string forced = DosGetEnv("CARTIX_MGBA_UI");
    std::string display = !DosGetEnv("DISPLAY").empty() ? "$DISPLAY"
        : !DosGetEnv("WAYLAND_DISPLAY").empty()         ? "$WAYLAND_DISPLAY"
                                                        : "";
    std::string why = !forced.empty() ? "CARTIX_MGBA_UI=" + forced
        : display.empty()             ? std::string("neither $DISPLAY nor $WAYLAND_DISPLAY is set")
                                      : display + " is set";
    // The adapter's own choice, for a terminal as the one looked at above.
    MgbaFrontEnd frontEnd = ChooseMgbaFrontEnd(terminalAvailable);
    bool window = frontEnd == MgbaFrontEnd::Window || frontEnd == MgbaFrontEnd::NoMgba;
    switch (frontEnd) {
        case MgbaFrontEnd::BadChoice:
            Say(report, "mGBA adapter", Verdict::Fault,
                "CARTIX_MGBA_UI=" + forced + " is neither window nor terminal; set one of them or unset it");
            break;
        case MgbaFrontEnd::NoDisplay:
            Say(report, "mGBA adapter", Verdict::Fault,
                "CARTIX_MGBA_UI=window, but there is no display (neither $DISPLAY nor $WAYLAND_DISPLAY is set); "
                "unset CARTIX_MGBA_UI to play in the terminal");
            break;
        case MgbaFrontEnd::Terminal:
            if (forced.empty() && !display.empty()) why += ", but mgba is not installed";
            Say(report, "mGBA adapter", Verdict::Ok, "plays in the terminal (" + why + ")");
            break;
        default: Say(report, "mGBA adapter", Verdict::Ok, "plays in a window (" + why + ")"); break;
    }

    std::string mgba = MgbaProgramPath(), chosen = DosGetEnv("CARTIX_MGBA");
    if (!mgba.empty()) Say(report, "mgba", Verdict::Ok, mgba);
    else
        Say(report, "mgba", window ? Verdict::Fault : Verdict::Note,
            (chosen.empty() ? std::string("not found on PATH nor as /usr/games/mgba")
                            : "CARTIX_MGBA names " + chosen + ", which is no program") +
                (window ? "; install mgba-sdl (or set CARTIX_MGBA)" : "; needed only to play in a window"));

    // The adapter links the library, so it starts only where the library is.
    std::string library = FindMgbaLibrary();
    if (!library.empty()) Say(report, "libmgba", Verdict::Ok, library);
    else Say(report, "libmgba", Verdict::Fault, "no libmgba.so.* is installed; install libmgba (Debian: libmgba-dev)");
}

// The games folder the browser opens and the carts it sees there, by name.
int CountFiles(const std::string& pattern) {
    int count = 0;
    DosSearch search;
    for (int code = DosFindFirst(pattern, AttrAnyFile, search); code == DosOk; code = DosFindNext(search))
        if (!(search.Attributes & AttrDirectory)) ++count;
    return count;
}

void CheckGames(CheckReport& report, const std::string& folder) {
    bool cdrom = DosIsCdromDrive(DosGetDrive());
    int archives = CountFiles("*.zip"), images = CountFiles("*.gb");
    std::string counts = std::to_string(archives) + " cart archive" + (archives == 1 ? "" : "s") + ", " +
        std::to_string(images) + " loose image" + (images == 1 ? "" : "s");
    std::string detail = folder + " (" + DosHostPath(folder) + "): " + counts;
    if (UpperCase(folder).View().substr(1) != ":\\GAMEBOY\\GAMES")
        detail += " (no D:\\GAMEBOY\\GAMES, so the browser opens this)";
    // On a CD-ROM the browser lists the loose images only.
    int carts = cdrom ? images : archives + images;
    if (carts > 0) Say(report, "games", Verdict::Ok, detail + (cdrom ? " (CD-ROM: the images are listed)" : ""));
    else if (!DosDriveMapped(3))
        Say(report, "games", Verdict::Fault,
            detail +
                "; map a drive D: (CARTIX_DRIVES, or the per-user tree's drives file) with carts in D:\\GAMEBOY\\GAMES");
    else
        Say(report, "games", Verdict::Fault,
            detail + "; put carts (X.ZIP or X.GB) in D:\\GAMEBOY\\GAMES, for example with cartix-import");
}

// Before the first start of the per-user tree: the tree, cartix.cfg and the
// links are what that start makes; the shipped tools it links must be in the
// install, and carts must have been brought in.
void CheckBeforeTheTree(CheckReport& report, const std::vector<ShippedLink>& links, bool terminalAvailable) {
    Say(report, "cartix.cfg", Verdict::Note,
        "not found: the first start asks the settings and saves them as C:\\cartix.cfg");
    std::string emulator;
    for (const ShippedLink& link : links) {
        std::string_view item = link.Tool == "pkzip" ? "PKZIP"
            : link.Tool == "pkunzip"                 ? "PKUNZIP"
            : link.Tool == "command"                 ? "COMMAND.COM"
                                                     : "emulator";
        if (item == "emulator") emulator = link.Program;
        SayPendingLink(report, item, link, "first");
    }
    CheckAdapter(report, emulator, terminalAvailable);
    // COMMAND.COM lies at the root of the tree's drive C:.
    const std::string& command = LinkAt(links, Text("C:\\COMMAND.COM"))->Host;
    std::string games = command.substr(0, command.rfind('/')) + "/GAMEBOY/GAMES";
    Say(report, "games", Verdict::Fault,
        "no carts yet; bring them in with cartix-import SOURCE " + games + " (C:\\GAMEBOY\\GAMES)");
}

}  // namespace

int CheckSetUp(const std::string& programHostPath, std::string& report) {
    CheckReport check;
    bool terminalAvailable = CheckTerminal(check);
    CheckPreview(check);
    // Only the per-user tree gets the shipped tools linked by a start; looked
    // at before the DOS view starts, as a start links them.
    std::vector<ShippedLink> links;
    if (DosGetEnv("CARTIX_DRIVES").empty()) links = DosShippedLinks();
    try {
        Drives drives = CheckDrives(check, programHostPath);
        if (drives == Drives::TreeMissing) CheckBeforeTheTree(check, links, terminalAvailable);
        if (drives == Drives::Started) {
            CartixConfig config;
            CheckConfig(check, config);
            std::string_view start = State.ConfigFound ? "next" : "first";
            // Where the browser opens and starts its children.
            EnterGamesFolder();
            std::string games = GetDir(0);
            CartixConfig standard;
            SetDefaultPaths(standard);
            const ShippedLink* emulatorLink = LinkAt(links, config.EmulatorPath);
            CheckProgram(check, "emulator", config.EmulatorPath, standard.EmulatorPath, "emulator-mgba", emulatorLink,
                         start);
            CheckProgram(check, "PKUNZIP", config.PkunzipPath, standard.PkunzipPath, "pkunzip",
                         LinkAt(links, config.PkunzipPath), start);
            CheckProgram(check, "PKZIP", config.PkzipPath, standard.PkzipPath, "pkzip", LinkAt(links, config.PkzipPath),
                         start);
            if (const ShippedLink* command = LinkAt(links, Text("C:\\COMMAND.COM")); command && !command->Taken)
                SayPendingLink(check, "COMMAND.COM", *command, start);
            // The emulator a pending link will lead to is the one looked at.
            std::string emulator;
            if (DosProgramRunnable(config.EmulatorPath.Str(), emulator) != DosOk && emulatorLink &&
                !emulatorLink->Taken)
                emulator = emulatorLink->Program;
            CheckAdapter(check, emulator, terminalAvailable);
            CheckGames(check, games);
        }
    } catch (const IoError& e) {
        Say(check, "I/O error", Verdict::Fault, std::to_string(e.Code) + " " + e.What);
    }
    report += check.Lines;
    if (check.Faults == 0) report += "All is set: a cart can be run.\n";
    else if (check.Faults == 1) report += "1 fault: mend it and run cartix --check again.\n";
    else report += std::to_string(check.Faults) + " faults: mend them and run cartix --check again.\n";
    return check.Faults == 0 ? 0 : 1;
}
