// The preview pane in a real terminal (tmux): the selected cart's own
// picture, in its known shades at known places, beside a browser whose 80x25
// cells are those without the pane; nothing different in 80x25; no picture
// for a cart whose core run is cut off or whose image is damaged, the
// browser working on; a picture made once and read from the cache after; a
// key answered while a picture is made; nothing written in the games
// folder; and what --check says of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"
#include "support/picturecart.h"
#include "support/tmux.h"

namespace {

// A cell as `capture-pane -e` shows it: the glyph and its colours and
// attributes (as the SGR parameters that set them, in a form of our own).
struct Cell {
    std::string Glyph;
    std::string Look;
    bool operator==(const Cell&) const = default;
};
using Grid = std::vector<std::vector<Cell>>;

// The cells of `capture-pane -p -e -N`: the colours carry on across rows,
// as tmux writes only what changes from the cell before.
Grid CellsOf(const std::string& captured) {
    Grid grid(1);
    std::string fg = "fg", bg = "bg", flags;
    for (std::size_t i = 0; i < captured.size();) {
        char c = captured[i];
        if (c == '\n') {
            grid.emplace_back();
            ++i;
        } else if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
            if (end == std::string::npos) break;
            if (captured[end] == 'm') {
                std::vector<int> p;
                std::string params = captured.substr(i + 2, end - i - 2);
                for (std::size_t at = 0; at <= params.size();) {
                    std::size_t semi = params.find(';', at);
                    if (semi == std::string::npos) semi = params.size();
                    p.push_back(semi > at ? std::stoi(params.substr(at, semi - at)) : 0);
                    at = semi + 1;
                }
                for (std::size_t k = 0; k < p.size(); ++k) {
                    int v = p[k];
                    auto colour = [&](std::string& target, const char* name) {
                        if (k + 2 < p.size() && p[k + 1] == 5) {
                            target = std::string(name) + "=" + std::to_string(p[k + 2]);
                            k += 2;
                        } else if (k + 4 < p.size() && p[k + 1] == 2) {
                            target = std::string(name) + "=#" + std::to_string(p[k + 2]) + "," +
                                std::to_string(p[k + 3]) + "," + std::to_string(p[k + 4]);
                            k += 4;
                        }
                    };
                    if (v == 0) fg = "fg", bg = "bg", flags.clear();
                    else if (v == 38) colour(fg, "fg");
                    else if (v == 48) colour(bg, "bg");
                    else if (v >= 30 && v <= 37) fg = "fg=" + std::to_string(v - 30);
                    else if (v >= 90 && v <= 97) fg = "fg=" + std::to_string(v - 90 + 8);
                    else if (v >= 40 && v <= 47) bg = "bg=" + std::to_string(v - 40);
                    else if (v >= 100 && v <= 107) bg = "bg=" + std::to_string(v - 100 + 8);
                    else if (v == 39) fg = "fg";
                    else if (v == 49) bg = "bg";
                    else flags += ";" + std::to_string(v);
                }
            }
            i = end + 1;
        } else {
            auto b = static_cast<unsigned char>(c);
            std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            grid.back().push_back({captured.substr(i, length), fg + "/" + bg + flags});
            i += length;
        }
    }
    return grid;
}

// The rows `top` to `bottom` and columns `left` to `right` (from 0, the
// last ones not included) of a grid.
Grid Region(const Grid& grid, int top, int bottom, int left, int right) {
    Grid region;
    for (int y = top; y < bottom && y < static_cast<int>(grid.size()); ++y) {
        const auto& row = grid[static_cast<std::size_t>(y)];
        region.emplace_back(row.begin() + std::min<std::size_t>(left, row.size()),
                            row.begin() + std::min<std::size_t>(right, row.size()));
    }
    return region;
}

int CountGlyph(const Grid& grid, const std::string& glyph) {
    int count = 0;
    for (const auto& row : grid)
        for (const Cell& cell : row) count += cell.Glyph == glyph;
    return count;
}

const std::string HalfBlock = "\u2580";

// Where the picture cart's picture lands: its top-left cell, its size in
// cells, and the two halves' looks.
struct PictureAt {
    int Columns, Rows;  // the terminal
    const char* ColourTerm;
    int Left, Top, Width, Height;
    std::string Dark, Light;
};

class Pane : public ::testing::Test {
protected:
    DriveTree Tree;
    TmuxSession Tmux{"cartix-pane"};
    std::string Games, Cache, Log, Cartix;

    void SetUp() override {
        if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
        Games = LayOutGamesTree(Tree);
        Cache = Tree.Root + "/cache";
        Log = Tree.Root + "/maker.log";
        // The picture cart, one that loops for ever (its core run cut off
        // here), one whose image has no Nintendo logo (the catalogue lists
        // it, the maker takes it for no Game Boy image) and one whose
        // picture takes long to make.
        std::string broken = MakePictureCart("BROKEN", PictureMotion::Still);
        for (std::size_t i = 0x104; i < 0x134; ++i) broken[i] = 0;
        MakeZip(Games + "/BROKEN.ZIP", {{"BROKEN.GB", broken}});
        MakeZip(Games + "/LOOP.ZIP", {{"LOOP.GB", MakeCartImage("LOOP", 0x00, 32768, "\x18\xFE")}});
        MakeZip(Games + "/PICTURE.ZIP", {{"PICTURE.GB", MakePictureCart("PICTURE", PictureMotion::Still)}});
        MakeZip(Games + "/SLOW.ZIP", {{"SLOW.GB", MakePictureCart("SLOW", PictureMotion::Still)}});
        // Cartix finds the maker beside itself: a copy of cartix beside a
        // stand-in that logs each run, then cuts LOOP off at once, makes SLOW
        // wait and makes the rest with the real maker.
        Cartix = Tree.Root + "/bin/cartix";
        ShellOutput("mkdir -p " + Quoted(Tree.Root + "/bin") + " && cp " + Quoted(BuiltProgram("cartix")) + " " +
                    Quoted(Cartix));
        WriteScript(Tree.Root + "/bin/cartix-preview",
                    "echo \"$4\" >> " + Quoted(Log) +
                        "\n"
                        "case \"$4\" in\n"
                        "LOOP.GB) exec " +
                        Quoted(BuiltProgram("cartix-preview")) +
                        " --seconds 3600 --limit 0.05 \"$3\" \"$4\" \"$5\" \"$6\" ;;\n"
                        "SLOW.GB) echo $$ > " +
                        Quoted(Tree.Root + "/slow.pid") +
                        "; exec sleep 60 ;;\n"
                        "esac\n"
                        "exec " +
                        Quoted(BuiltProgram("cartix-preview")) + " \"$@\"\n");
    }

    // Starts cartix in a new pane of `columns` x `rows` (the first session,
    // or another one beside it), with `env` ("NAME=value ..." for sh).
    void Start(int columns, int rows, const std::string& env = "", const std::string& session = "main") {
        const std::string folder = Tree.Root + "/" + session;
        ShellOutput("mkdir -p " + Quoted(folder));
        std::string script = WriteTerminalRun(
            folder,
            "cd " + Quoted(Tree.Host('C')) + "\nCOLORTERM= XDG_CACHE_HOME=" + Quoted(Cache) +
                " CARTIX_QUICK=1 CARTIX_DRIVES=" + Quoted(Tree.Mapping()) + " TERM=tmux-256color " + env +
                " sh -c 'echo $$ > " + Tree.Root + "/cartix-" + session + ".pid; exec " + Cartix + "'");
        ShellOutput(Tmux.Tmux + "-f /dev/null new-session -d -s " + session + " -x " + std::to_string(columns) +
                    " -y " + std::to_string(rows) + " " + Quoted("sh " + script));
    }
    std::string Capture(const std::string& session = "main", bool escapes = false) const {
        return ShellOutput(Tmux.Tmux + "capture-pane -p -N -t " + session + (escapes ? " -e" : ""));
    }
    Grid Cells(const std::string& session = "main") const { return CellsOf(Capture(session, true)); }
    bool WaitFor(const std::string& text, const std::string& session = "main", double seconds = 20) const {
        return ::WaitFor([&] { return Capture(session).find(text) != std::string::npos; }, seconds);
    }
    void Keys(const std::string& keys, const std::string& session = "main") const {
        ShellOutput(Tmux.Tmux + "send-keys -t " + session + " " + keys);
    }
    int Runs(const std::string& member) const {
        int count = 0;
        std::string log = ReadHostFile(Log);
        for (std::size_t at = 0; (at = log.find(member + "\n", at)) != std::string::npos; ++at) ++count;
        return count;
    }
    // Every entry of the games folder with its size and modification time.
    std::string GamesListing() const {
        return ShellOutput("cd " + Quoted(Games) + " && find . -printf '%p %s %T@\\n' | sort");
    }
    // The browser with the selection on the picture cart: "..", BROKEN,
    // LOOP, then PICTURE.
    void SelectPicture(const std::string& session = "main") {
        ASSERT_TRUE(WaitFor("Current Command Line =", session)) << Capture(session);
        Keys("Down Down Down", session);
        ASSERT_TRUE(WaitFor("Description: PICTURE", session)) << Capture(session);
    }
    void ExpectPicture(const PictureAt& at, const std::string& session = "main") {
        ASSERT_TRUE(WaitFor("Title    PICTURE", session)) << Capture(session);
        // The picture is written after the cells curses draws.
        ::WaitFor([&] { return CountGlyph(Cells(session), HalfBlock) == at.Width * at.Height; }, 5);
        Grid pane = Region(Cells(session), at.Top, at.Top + at.Height, at.Left, at.Left + at.Width);
        ASSERT_EQ(static_cast<int>(pane.size()), at.Height);
        int dark = 0, light = 0, other = 0;
        for (const auto& row : pane)
            for (std::size_t x = 0; x < row.size(); ++x) {
                bool left = static_cast<int>(x) < at.Width / 2;
                if (row[x].Glyph == HalfBlock && row[x].Look == (left ? at.Dark : at.Light)) (left ? dark : light)++;
                else other++;
            }
        EXPECT_EQ(dark, at.Width / 2 * at.Height) << (pane[0].empty() ? "" : pane[0][0].Look);
        EXPECT_EQ(light, (at.Width - at.Width / 2) * at.Height);
        EXPECT_EQ(other, 0);
        // Nothing of the picture beyond its place: only the lines below it.
        EXPECT_EQ(CountGlyph(Cells(session), HalfBlock), at.Width * at.Height);
        std::string text = Capture(session);
        EXPECT_NE(text.find("Type     MBC1+RAM+BATTERY"), std::string::npos) << text;
        EXPECT_NE(text.find("ROM      32 KiB"), std::string::npos);
        EXPECT_NE(text.find("RAM      8 KiB"), std::string::npos);
        EXPECT_NE(text.find("Battery  yes"), std::string::npos);
    }
};

const std::string Dark256 = "fg=16/bg=16", Light256 = "fg=231/bg=231";

}  // namespace

TEST_F(Pane, ShowsTheCartsPictureBesideABrowserUnchangedCellForCellAndWritesNothingBesideTheCarts) {
    // Switched off: nothing beside the browser, and nothing made.
    Start(170, 80, "CARTIX_PREVIEW=off", "off");
    SelectPicture("off");
    const Grid off = Cells("off");
    for (int y = 0; y < 80; ++y) {
        const Grid row = Region(off, y, y + 1, y < 25 ? 80 : 0, 170);
        for (const Cell& cell : row.at(0)) ASSERT_EQ(cell.Glyph, " ") << y;
    }
    Keys("Escape", "off");
    ASSERT_TRUE(WaitFor("EXIT=0", "off")) << Capture("off");
    EXPECT_FALSE(Tree.Exists('C', "../maker.log"));

    Start(170, 80);
    ASSERT_TRUE(WaitFor("Current Command Line =")) << Capture();
    const std::string built = GamesListing();
    SelectPicture();
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    EXPECT_EQ(Region(Cells(), 0, 25, 0, 80), Region(off, 0, 25, 0, 80));
    // The walk has been through every cart, the last one's maker still at work.
    ASSERT_TRUE(::WaitFor([&] { return Runs("SLOW.GB") == 1; })) << ReadHostFile(Log);
    EXPECT_EQ(Runs("PICTURE.GB"), 1);
    EXPECT_EQ(GamesListing(), built);
}

TEST_F(Pane, ThePictureFitsBelowTheBrowserAndIn24BitColour) {
    const PictureAt cases[] = {
        {80, 45, "", 1, 26, 26, 12, Dark256, Light256},
        {170, 80, "truecolor", 81, 1, 88, 40, "fg=#0,0,0/bg=#0,0,0", "fg=#255,255,255/bg=#255,255,255"},
    };
    for (const PictureAt& at : cases) {
        std::string session = "s" + std::to_string(at.Columns) + "x" + std::to_string(at.Rows);
        Start(at.Columns, at.Rows, std::string("COLORTERM=") + at.ColourTerm, session);
        SelectPicture(session);
        ExpectPicture(at, session);
    }
}

TEST_F(Pane, In80x25NothingDiffers) {
    Start(80, 25, "CARTIX_PREVIEW=off", "off");
    SelectPicture("off");
    const std::string off = Capture("off", true);
    Keys("Escape", "off");
    ASSERT_TRUE(WaitFor("EXIT=0", "off")) << Capture("off");
    Start(80, 25);
    SelectPicture();
    usleep(500000);  // long enough for a picture to have been made
    EXPECT_EQ(Capture("main", true), off);
    EXPECT_FALSE(Tree.Exists('C', "../maker.log"));
    EXPECT_FALSE(Tree.Exists('C', "../cache"));
}

TEST_F(Pane, NoPictureForACutOffRunNorADamagedImageAndTheBrowserGoesOn) {
    Start(170, 80);
    ASSERT_TRUE(WaitFor("Current Command Line =")) << Capture();
    // The walk from the selection makes the pictures of its neighbours.
    ASSERT_TRUE(::WaitFor([&] { return Runs("BROKEN.GB") == 1 && Runs("LOOP.GB") == 1; })) << ReadHostFile(Log);
    for (const char* title : {"BROKEN", "LOOP"}) {
        Keys("Down");
        ASSERT_TRUE(WaitFor(std::string("Description: ") + title)) << Capture();
        usleep(300000);
        EXPECT_EQ(CountGlyph(Cells(), HalfBlock), 0) << title;
        EXPECT_EQ(Capture().find("Title "), std::string::npos) << title;
    }
    Keys("Down");
    ASSERT_TRUE(WaitFor("Description: PICTURE")) << Capture();
    ASSERT_TRUE(WaitFor("Title    PICTURE")) << Capture();
    // Back on the cut-off cart: the pane is emptied, and no second run.
    Keys("Up");
    ASSERT_TRUE(WaitFor("Description: LOOP")) << Capture();
    ASSERT_TRUE(::WaitFor([&] { return Capture().find("Title ") == std::string::npos; }, 5)) << Capture();
    EXPECT_EQ(CountGlyph(Cells(), HalfBlock), 0);
    EXPECT_EQ(Runs("BROKEN.GB"), 1);
    EXPECT_EQ(Runs("LOOP.GB"), 1);
}

TEST_F(Pane, APictureIsMadeOnceAndReadFromTheCacheAfter) {
    Start(170, 80);
    SelectPicture();
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    // Away to the folder entry, whose pane is empty, and back.
    Keys("Up Up Up");
    ASSERT_TRUE(WaitFor("Description: ..")) << Capture();
    ASSERT_TRUE(::WaitFor([&] { return CountGlyph(Cells(), HalfBlock) == 0; }, 5)) << Capture();
    Keys("Down Down Down");
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    Keys("Escape");
    ASSERT_TRUE(WaitFor("EXIT=0")) << Capture();
    ShellOutput(Tmux.Tmux + "kill-session -t main");
    // The next start reads it from the cache too.
    Start(170, 80);
    SelectPicture();
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    EXPECT_EQ(Runs("PICTURE.GB"), 1);
}

TEST_F(Pane, KeysAreAnsweredWhileAPictureIsMadeAndTheMakerEndsWithCartix) {
    Start(170, 80);
    ASSERT_TRUE(WaitFor("Current Command Line =")) << Capture();
    const std::string pidFile = Tree.Root + "/slow.pid";
    ASSERT_TRUE(::WaitFor([&] { return !ReadHostFile(pidFile).empty(); })) << ReadHostFile(Log);
    const pid_t maker = std::stoi(ReadHostFile(pidFile));
    const struct {
        const char* Key;
        const char* Title;
    } steps[] = {{"Down", "BROKEN"}, {"Down", "LOOP"}, {"Down", "PICTURE"}, {"Down", "SLOW"}, {"Up", "PICTURE"}};
    for (const auto& step : steps) {
        Keys(step.Key);
        ASSERT_TRUE(WaitFor(std::string("Description: ") + step.Title, "main", 5)) << Capture();
    }
    EXPECT_TRUE(ProcessAlive(maker));
    Keys("Escape");
    ASSERT_TRUE(WaitFor("EXIT=0")) << Capture();
    EXPECT_TRUE(::WaitFor([&] { return !ProcessAlive(maker); }, 5));
}

// Killed, cartix gives the terminal back as it found it, the picture gone
// with its screen; the maker, in a process group of its own, is left to
// finish (it stores a picture whole or not at all).
TEST_F(Pane, SigtermGivesTheTerminalBackAndLeavesTheMakerToFinish) {
    Start(170, 80);
    SelectPicture();
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    const std::string pidFile = Tree.Root + "/slow.pid";
    ASSERT_TRUE(::WaitFor([&] { return !ReadHostFile(pidFile).empty(); })) << ReadHostFile(Log);
    const pid_t maker = std::stoi(ReadHostFile(pidFile));
    kill(std::stoi(ReadHostFile(Tree.Root + "/cartix-main.pid")), SIGTERM);
    ASSERT_TRUE(WaitFor("EXIT=")) << Capture();
    ExpectTerminalModesKept(Tree.Root + "/main");
    EXPECT_EQ(CountGlyph(Cells(), HalfBlock), 0) << Capture();
    EXPECT_EQ(Capture().find("Title "), std::string::npos);
    EXPECT_TRUE(ProcessAlive(maker));
    kill(maker, SIGKILL);
}

TEST_F(Pane, ThePaneComesWhenTheTerminalGrows) {
    Start(100, 30);
    SelectPicture();
    usleep(500000);
    EXPECT_EQ(CountGlyph(Cells(), HalfBlock), 0);
    ShellOutput(Tmux.Tmux + "resize-window -t main -x 170 -y 80");
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    EXPECT_EQ(Region(Cells(), 0, 25, 0, 80).size(), 25u);
}

// What a session changes on disk, as strace -f sees it (cartix and every
// child): each file or folder created, written, renamed or removed, outside
// the preview cache. Opens for reading and the terminal are left out.
std::set<std::string> ChangedFiles(const std::string& log, const std::string& cache) {
    std::set<std::string> changed;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t call = line.find_first_not_of("0123456789 ");
        if (call == std::string::npos) continue;
        std::string name = line.substr(call, line.find('(', call) - call);
        bool opening = name == "open" || name == "openat";
        if (opening && line.find("O_WRONLY") == std::string::npos && line.find("O_RDWR") == std::string::npos &&
            line.find("O_CREAT") == std::string::npos)
            continue;
        for (std::size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) {
            std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            std::string path = line.substr(at + 1, end - at - 1);
            at = end;
            if (path.rfind(cache, 0) == 0 || path == "/dev/tty" || path.rfind("/dev/pts/", 0) == 0 ||
                path == "/dev/null")
                continue;
            changed.insert(name + " " + path);
        }
    }
    return changed;
}

TEST_F(Pane, ChangesNoFileButInTheCache) {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const std::string calls =
        "openat,open,creat,unlink,unlinkat,rename,renameat,renameat2,mkdir,mkdirat,rmdir,symlink,symlinkat,link,"
        "linkat,truncate,chmod,fchmodat";
    std::set<std::string> changed[2];
    for (int pane = 0; pane < 2; ++pane) {
        std::string session = pane ? "pane" : "off", log = Tree.Root + "/strace-" + session + ".log";
        Cartix = "strace -f -qq -o " + log + " -e trace=" + calls + " " + BuiltProgram("cartix");
        // A sanitizer build's leak check cannot work under ptrace.
        const std::string noLeakCheck = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
        Start(170, 80, noLeakCheck + (pane ? "" : "CARTIX_PREVIEW=off"), session);
        SelectPicture(session);
        if (pane) {
            ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256}, session);
            // Every cart's picture made (LOOP's, PICTURE's and SLOW's): the walk is through.
            const std::string count = "ls " + Quoted(Cache + "/cartix/preview") + " | wc -l";
            ASSERT_TRUE(::WaitFor([&] { return ShellOutput(count) == "3\n"; })) << ShellOutput(count);
        }
        Keys("Escape", session);
        ASSERT_TRUE(WaitFor("EXIT=0", session)) << Capture(session);
        changed[pane] = ChangedFiles(ReadHostFile(log), Cache);
    }
    EXPECT_FALSE(changed[0].empty());  // the catalogue's own writing is seen
    EXPECT_EQ(changed[1], changed[0]);
}

// Stopped and gone on again, cartix finds its screen drawn anew by curses:
// the picture is drawn again with it.
TEST_F(Pane, ThePictureComesBackAfterCtrlZAndFg) {
    const std::string script = Tree.Root + "/run.sh";
    WriteHostFile(script,
                  "cd " + Quoted(Tree.Host('C')) + " && COLORTERM= XDG_CACHE_HOME=" + Quoted(Cache) +
                      " CARTIX_QUICK=1 CARTIX_DRIVES=" + Quoted(Tree.Mapping()) + " TERM=tmux-256color " + Cartix +
                      "\n");
    ShellOutput(Tmux.Tmux + "-f /dev/null new-session -d -s main -x 170 -y 80 'bash --norc --noprofile -i'");
    Keys("-l " + Quoted(". " + script));
    Keys("Enter");
    SelectPicture();
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
    Keys("C-z");
    ASSERT_TRUE(WaitFor("Stopped")) << Capture();
    Keys("fg Enter");
    ASSERT_TRUE(WaitFor("Description: PICTURE")) << Capture();
    ExpectPicture({170, 80, "", 81, 1, 88, 40, Dark256, Light256});
}

// Curses believes the cells beside the screen hold blanks of their own: a
// row whose text now ends in curses's own blanks, or whose text moves along
// it, is drawn without clearing to the end of the row or shifting its cells,
// so the picture beside it stays whole.
TEST(PaneProbe, RowsThatEndInBlanksOrShiftLeaveThePictureWhole) {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    DriveTree tree;
    tree.AddDrive('C');
    TmuxSession tmux("cartix-pane-probe");
    const std::string done = tree.Root + "/done";
    ShellOutput(tmux.Tmux + "-f /dev/null new-session -d -x 170 -y 80 " +
                Quoted("COLORTERM= TERM=xterm-256color CARTIX_DRIVES=" + Quoted(tree.Mapping()) +
                       " CARTIX_PANE_PROBE=" + Quoted(done) + " " + BuiltProgram("pane-probe") + "; sleep 60"));
    auto pictureCells = [&] {
        return CountGlyph(CellsOf(ShellOutput(tmux.Tmux + "capture-pane -p -e -N")), HalfBlock);
    };
    ASSERT_TRUE(::WaitFor([&] { return pictureCells() == 88 * 40; }, 10)) << tmux.Pane();
    for (const char* keys : {"e", "s", "s", "s"}) {
        std::string before = ReadHostFile(done);
        tmux.Send(keys);
        ASSERT_TRUE(::WaitFor([&] { return ReadHostFile(done).size() > before.size(); }, 10)) << keys;
        usleep(100000);
        EXPECT_EQ(pictureCells(), 88 * 40) << keys << "\n" << tmux.Pane();
    }
    tmux.Send("q");
}

namespace {
// cartix --check on a pseudo-terminal of the given size; its report.
std::string CheckOn(int columns, int rows, const std::vector<std::string>& env) {
    std::vector<std::string> envLines = ChildEnvironmentLines({"CARTIX_PREVIEW", "CARTIX_PREVIEW_SECONDS"}, {});
    for (const std::string& line : env) envLines.push_back(line);
    std::string out = RunOnPseudoTerminal(BuiltProgram("cartix"), {"--check"}, columns, rows, envLines).Stdout;
    std::size_t at = out.find("preview:");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}
}  // namespace

TEST(PaneCheck, SaysOnOffOrNoRoomAndWhereThePicturesAreKept) {
    DriveTree tree;
    tree.AddDrive('C');
    const std::string cache = tree.Root + "/cache";
    const std::vector<std::string> base = {"TERM=xterm-256color", "CARTIX_DRIVES=" + tree.Mapping(),
                                           "XDG_CACHE_HOME=" + cache};
    auto with = [&](const std::string& extra) {
        std::vector<std::string> env = base;
        if (!extra.empty()) env.push_back(extra);
        return env;
    };
    const std::string kept = "; pictures kept in " + cache + "/cartix/preview";
    EXPECT_EQ(CheckOn(170, 80, with("")), "preview:      ok    on, 90x80 beside the browser" + kept);
    EXPECT_EQ(CheckOn(80, 45, with("")), "preview:      ok    on, 80x20 below the browser" + kept);
    EXPECT_EQ(CheckOn(100, 30, with("")),
              "preview:      note  no room in this terminal (100x30): the pane needs 120 columns, or 45 rows" + kept);
    EXPECT_EQ(CheckOn(170, 80, with("CARTIX_PREVIEW=off")), "preview:      note  off (CARTIX_PREVIEW=off)" + kept);
    std::string seconds = CheckOn(170, 80, with("CARTIX_PREVIEW_SECONDS=soon"));
    EXPECT_NE(seconds.find("CARTIX_PREVIEW_SECONDS=soon is no number of seconds"), std::string::npos) << seconds;
    EXPECT_FALSE(tree.Exists('C', "../cache"));
}
