// Every battery save through the real mGBA, headless: each battery cart
// type with each RAM size code through the adapter; saves up to 128 KiB,
// archives with members in any case, and a killed adapter, through Cartix.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {

// C:\UTIL\PKUNZIP.EXE becomes a script that runs the real pkunzip and then
// the shell lines `damage` in the folder it unpacked in, as a disk or a
// PKUNZIP that fails partway would leave it; its status is pkunzip's.
void DamageWhatPkunzipLeaves(const DriveTree& tree, const std::string& damage) {
    const std::string pkunzip = tree.Host('C', "UTIL/PKUNZIP.EXE");
    fs::remove(pkunzip);
    WriteScript(pkunzip, Quoted(BuiltProgram("pkunzip")) + " \"$@\"\nstatus=$?\n" + damage + "exit $status\n");
}

// The size of the save mGBA 0.10 writes for a cart, as its header's type
// and RAM size code give it (found by running mGBA on each): the RAM (2 KiB,
// code 1, counts as 8 KiB), after it the clock of MBC3 (48 bytes) and HuC3
// (136 bytes) when there is RAM; MBC2 256 bytes (its 512 half-bytes, two to
// a byte), MBC7 256 and TAMA5 32 whatever the code; the Pocket Camera 8 KiB
// when the header gives none. 0: mGBA keeps no save. ROM+RAM+BATTERY (09)
// and MMM01+RAM+BATTERY (0D) are not emulated: what the game writes never
// reaches the save.
std::size_t MgbaSaveSize(std::uint8_t type, std::uint8_t ramCode) {
    const std::size_t ramOf[] = {0, 0x2000, 0x2000, 0x8000, 0x20000, 0x10000};
    const std::size_t ram = ramOf[ramCode];
    switch (type) {
        case 0x03:
        case 0x13:
        case 0x1B:
        case 0x1E:
        case 0xFF: return ram;
        case 0x06:
        case 0x22: return 256;
        case 0x0F:
        case 0x10: return ram ? ram + 48 : 0;
        case 0xFC: return ram ? ram : 0x2000;
        case 0xFD: return 32;
        case 0xFE: return ram ? ram + 136 : 0;
        default: return 0;
    }
}

const std::uint8_t BatteryTypes[] = {0x03, 0x06, 0x09, 0x0D, 0x0F, 0x10, 0x13,
                                     0x1B, 0x1E, 0x22, 0xFC, 0xFD, 0xFE, 0xFF};
// Where the boot counter cannot reach the save: MBC7's EEPROM and TAMA5
// take commands, not writes to $A000.
bool CounterReachesTheSave(std::uint8_t type) { return type != 0x22 && type != 0xFD; }

// The boot counter as a cart of `type` whose header gives `ramCode`.
std::string BootCart(std::uint8_t type, std::uint8_t ramCode) {
    std::string image = MakeCartImage("BOOT", type, 32768, BootCounterProgram());
    image[0x149] = static_cast<char>(ramCode);
    std::uint8_t check = 0;
    for (int i = 0x134; i <= 0x14C; ++i)
        check = static_cast<std::uint8_t>(check - static_cast<std::uint8_t>(image[i]) - 1);
    image[0x14D] = static_cast<char>(check);
    return image;
}

// A save of `size` bytes that has counted `boots`, every other byte a
// pattern, so a save that comes back cut or shifted shows.
std::string CountedSave(std::size_t size, int boots) {
    std::string save(size, '\0');
    for (std::size_t i = 0; i < size; ++i) save[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    if (size > 0) save[0] = static_cast<char>(boots);
    return save;
}

// Runs job(0) .. job(count - 1), some at once: each real mGBA run takes a
// second of waiting. Whatever the jobs run is written before they start: a
// file that one thread writes while another starts a child stays open in
// that child, and cannot be run meanwhile.
template <typename Job>
void InParallel(std::size_t count, Job job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::min<std::size_t>(count, 8); ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) job(i);
        });
    for (std::thread& t : threads) t.join();
}

// A tree of its own with the real mGBA, headless, found as a user's would
// be and with its settings and the runs' folders in the tree's home.
struct MgbaTree {
    DriveTree Tree;
    std::string Games, Runs;
    std::map<std::string, std::string> Env;
    MgbaTree() {
        Games = LayOutGamesTree(Tree);
        Tree.InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-mgba");
        fs::create_directories(Tree.Root + "/home");
        Runs = Tree.Root + "/home/.local/state/cartix/emulator-mgba";
        Env = {{"CARTIX_MGBA", ""},          {"SDL_VIDEODRIVER", "dummy"},  {"SDL_AUDIODRIVER", "dummy"},
               {"XDG_STATE_HOME", ""},       {"HOME", Tree.Root + "/home"}, {"XDG_CONFIG_HOME", Tree.Root + "/home"},
               {"CARTIX_MGBA_SECONDS", "1"}, {"CARTIX_MGBA_UI", "window"}};
    }
    RunResult Adapter(const std::string& cart) {
        RunOptions o;
        o.Args = {cart};
        o.HostCwd = Games;
        o.Env = Env;
        o.TimeoutSeconds = 120;
        return RunHeadless(Tree, BuiltProgram("emulator-mgba"), o);
    }
    // Cartix on D:\GAMEBOY\GAMES: past the start-up listings, Down to the
    // first cart and Enter, `runs` times, then Esc. A run refused waits for
    // a key.
    RunResult Cartix(int runs = 1, bool refused = false) {
        const std::string build = "<Enter><Enter><Enter><Enter>";
        RunOptions o;
        o.Keys = "<Enter>" + build + Repeated("<Down><Enter>" + std::string(refused ? "<Enter>" : "") + build, runs) +
            "<Esc>";
        o.Env = Env;
        o.TimeoutSeconds = 120;
        o.ScreenLog = true;
        return RunCartix(Tree, o);
    }
    bool NoRunsLeft() const { return !fs::exists(Runs) || fs::is_empty(Runs); }
};

struct SaveCase {
    std::uint8_t Type, RamCode;
};

std::string Label(const SaveCase& c) {
    char label[32];
    std::snprintf(label, sizeof label, "type %02X, RAM size code %d", c.Type, c.RamCode);
    return label;
}

TEST(MgbaSaves, EveryBatteryCartTypeWithEveryRamSizeCodeKeepsItsSave) {
    std::vector<SaveCase> cases;
    for (std::uint8_t type : BatteryTypes)
        for (std::uint8_t code = 0; code <= 5; ++code) cases.push_back({type, code});
    InParallel(cases.size(), [&](std::size_t i) {
        const SaveCase& c = cases[i];
        SCOPED_TRACE(Label(c));
        MgbaTree t;
        const std::size_t size = MgbaSaveSize(c.Type, c.RamCode);
        WriteHostFile(t.Games + "/BOOT.GB", BootCart(c.Type, c.RamCode));
        const bool counts = size > 0 && CounterReachesTheSave(c.Type);
        // A save the game counts on (else one it cannot change), or for a
        // save mGBA does not keep, one to be left as it is.
        const std::string old = counts ? CountedSave(size, 5) : size > 0 ? CountedSave(size, 9) : "left as it is";
        WriteHostFile(t.Games + "/BOOT.SAV", old);
        RunResult r = t.Adapter("BOOT.GB");
        std::string save = ReadHostFile(t.Games + "/BOOT.SAV");
        if (size == 0) {
            // mGBA fails on a HuC3 cart without RAM, and says so.
            EXPECT_EQ(r.ExitCode, c.Type == 0xFE ? 1 : 0) << r.Stderr;
            const std::string said =
                c.Type == 0x09 || c.Type == 0x0D ? "does not emulate the save memory" : "no save memory";
            EXPECT_NE(r.Stderr.find(said), std::string::npos) << r.Stderr;
            EXPECT_EQ(save, old);
        } else if (counts) {
            EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
            EXPECT_EQ(r.Stderr, "");
            std::string expected = old;
            // The sixth boot, and the copied byte; MBC2 keeps a half-byte a cell.
            if (c.Type == 0x06) {
                expected[0] = static_cast<char>((CopiedRomValue & 0x0F) << 4 | 6);
            } else {
                expected[0] = 6;
                expected[1] = static_cast<char>(CopiedRomValue);
            }
            // The clock after the RAM of MBC3 and HuC3 is mGBA's to write.
            const std::size_t clock = c.Type == 0x0F || c.Type == 0x10 ? 48 : c.Type == 0xFE ? 136 : 0;
            EXPECT_EQ(save.size(), size);
            EXPECT_TRUE(save.substr(0, size - clock) == expected.substr(0, size - clock))
                << save.size() << " bytes, first " << int(save[0]);
        } else {
            // mGBA wrote back the save it was given, and a cart without one
            // gets a new save of the size mGBA makes.
            EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
            EXPECT_TRUE(save == old) << save.size() << " bytes";
            fs::remove(t.Games + "/BOOT.SAV");
            r = t.Adapter("BOOT.GB");
            EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
            EXPECT_EQ(ReadHostFile(t.Games + "/BOOT.SAV").size(), size);
        }
        EXPECT_TRUE(t.NoRunsLeft());
    });
}

// Through Cartix: the cart run checks the unpacked save's size and CRC over
// all of it before the game starts, and the save comes back whole.
TEST(MgbaSaves, SavesOfEveryRamSizeUpTo128KiBGoThroughACartRunWhole) {
    // Each RAM size code, then code 4 again with PKUNZIP letting one byte
    // of the save past its first 64 KiB go wrong.
    const std::uint8_t codes[] = {1, 2, 3, 4, 5, 4};
    const std::size_t damaged = std::size(codes) - 1;
    std::vector<std::unique_ptr<MgbaTree>> trees;
    std::vector<std::string> olds, archives;
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        trees.push_back(std::make_unique<MgbaTree>());
        MgbaTree& t = *trees.back();
        olds.push_back(CountedSave(MgbaSaveSize(0x1B, codes[i]), 5));
        MakeZip(t.Games + "/BOOT.ZIP", {{"BOOT.GB", BootCart(0x1B, codes[i])}, {"BOOT.SAV", olds.back()}});
        archives.push_back(ReadHostFile(t.Games + "/BOOT.ZIP"));
        if (i == damaged) {
            DamageWhatPkunzipLeaves(t.Tree,
                                    "[ -f BOOT.SAV ] && printf 'X' | dd of=BOOT.SAV bs=1 seek=100000 conv=notrunc "
                                    "2>/dev/null\n");
        }
    }
    InParallel(std::size(codes), [&](std::size_t i) {
        SCOPED_TRACE(Label({0x1B, codes[i]}) + (i == damaged ? ", damaged past 64 KiB" : ""));
        MgbaTree& t = *trees[i];
        RunResult r = t.Cartix(1, i == damaged);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        if (i == damaged) {
            EXPECT_TRUE(ShownAnywhere(r, "The save in BOOT.ZIP could not be unpacked; the cart was not run."));
            EXPECT_TRUE(ReadHostFile(t.Games + "/BOOT.ZIP") == archives[i]);
        } else {
            std::string expected = olds[i];
            expected[0] = 6;
            expected[1] = static_cast<char>(CopiedRomValue);
            std::string save = ZipMember(t.Games + "/BOOT.ZIP", "BOOT.SAV");
            EXPECT_TRUE(save == expected) << save.size() << " bytes, first " << int(save[0]);
        }
        EXPECT_EQ(t.Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.ZIP", "cartix.dsc"}));
        EXPECT_TRUE(t.NoRunsLeft());
    });
}

// Archives from other tools, made by Info-ZIP with their members' names in
// lower or mixed case: the run finds the save whatever its case, checks it,
// and packs the new one in its place, so the archive holds one save.
TEST(MgbaSaves, ArchivesWithMembersInAnyCasePlayAndKeepOneSave) {
    struct Case {
        std::string Archive, Image, Save;
        bool Truncated;  // PKUNZIP cuts the save short
    };
    const Case cases[] = {
        {"tetris.zip", "tetris.gb", "tetris.sav", false},
        {"Tetris.Zip", "Tetris.Gb", "tetris.SAV", false},
        {"TETRIS.ZIP", "tetris.gb", "Tetris.sav", false},
        {"tetris.zip", "tetris.gb", "tetris.sav", true},
    };
    std::vector<std::unique_ptr<MgbaTree>> trees;
    std::vector<std::string> archives;
    const std::string old = CountedSave(0x2000, 5);
    for (const Case& c : cases) {
        trees.push_back(std::make_unique<MgbaTree>());
        MgbaTree& t = *trees.back();
        MakeZip(t.Games + "/" + c.Archive, {{c.Image, BootCart(0x03, 2)}, {c.Save, old}});
        archives.push_back(ReadHostFile(t.Games + "/" + c.Archive));
        if (c.Truncated) {
            DamageWhatPkunzipLeaves(t.Tree,
                                    "for f in *.sav *.SAV *.Sav; do [ -f \"$f\" ] && truncate -s 4096 \"$f\"; done\n");
        }
    }
    InParallel(std::size(cases), [&](std::size_t i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Archive + " holding " + c.Image + " and " + c.Save + (c.Truncated ? ", cut short" : ""));
        MgbaTree& t = *trees[i];
        RunResult r = t.Cartix(1, c.Truncated);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        const std::string path = t.Games + "/" + c.Archive;
        if (c.Truncated) {
            EXPECT_TRUE(ShownAnywhere(r, "The save in " + c.Archive + " could not be unpacked; the cart was not run."));
            EXPECT_TRUE(ReadHostFile(path) == archives[i]);
        } else {
            std::vector<std::string> saves;
            for (const std::string& member : ZipMembers(path))
                if (member.size() > 4 && DosSameName(member.substr(member.size() - 4), ".SAV")) saves.push_back(member);
            ASSERT_EQ(saves.size(), 1u) << ::testing::PrintToString(ZipMembers(path));
            std::string save = ZipMember(path, saves[0]);
            ASSERT_EQ(save.size(), 0x2000u);
            EXPECT_EQ(save[0], 6);
            EXPECT_EQ(ZipMembers(path).size(), 2u);
        }
        std::vector<std::string> left = {c.Archive, "cartix.dsc"};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(t.Tree.List('D', "GAMEBOY/GAMES"), left);
        EXPECT_TRUE(t.NoRunsLeft());
    });
}

// The adapter killed with SIGKILL in a cart run, after the game wrote its
// save: Cartix packs the old save, and the next run of the cart starts from
// the save the killed run left.
TEST(MgbaSaves, AfterTheAdapterIsKilledTheNextRunStartsFromItsSave) {
    MgbaTree t;
    MakeZip(t.Games + "/BOOT.ZIP", {{"BOOT.GB", BootCart(0x03, 2)}, {"BOOT.SAV", CountedSave(0x2000, 5)}});
    // The emulator's first run is killed once the game has booted a sixth time.
    const std::string emulator = t.Tree.Host('C', "UTIL/VGB-DOS.EXE");
    fs::remove(emulator);
    WriteScript(emulator,
                "adapter=" + Quoted(BuiltProgram("emulator-mgba")) + "\nmark=" + Quoted(t.Tree.Root + "/killed") +
                    "\nruns=" + Quoted(t.Runs) + R"SH(
[ -e "$mark" ] && exec "$adapter" "$@"
touch "$mark"
CARTIX_MGBA_SECONDS= "$adapter" "$@" &
pid=$!
for i in $(seq 400); do
  for s in "$runs"/run.*/cart.sav; do
    [ "$(od -An -tu1 -N1 "$s" 2>/dev/null | tr -d ' ')" = 6 ] && { kill -KILL $pid; wait $pid; exit 0; }
  done
  sleep 0.05
done
exit 1
)SH");
    RunResult r = t.Cartix(2);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_TRUE(fs::exists(t.Tree.Root + "/killed"));
    EXPECT_NE(r.Stderr.find("emulator-mgba: an earlier run of D:\\GAMEBOY\\GAMES\\BOOT.GB was cut off; its save is "
                            "put back as D:\\GAMEBOY\\GAMES\\BOOT.SAV\n"),
              std::string::npos)
        << r.Stderr;
    std::string save = ZipMember(t.Games + "/BOOT.ZIP", "BOOT.SAV");
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 7);
    EXPECT_EQ(t.Tree.List('D', "GAMEBOY/GAMES"), (std::vector<std::string>{"BOOT.ZIP", "cartix.dsc"}));
    EXPECT_TRUE(t.NoRunsLeft());
}

}  // namespace
