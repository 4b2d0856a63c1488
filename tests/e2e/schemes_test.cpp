// Colour schemes from the browser: the "1" command defines and picks a scheme
// in vgbskeme.dat of the start directory, and every later cart run hands its
// sixteen colours to the emulator.
#include <gtest/gtest.h>

#include <string>

#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

// Enter for the configuration lines, then a build: its listings.
const std::string BuildKeys = "<Enter><Enter><Enter><Enter>";

// A record of vgbskeme.dat: the counted name, then sixteen counted colours.
std::string SchemeRecord(const std::string& name, const std::string& colour) {
    std::string record(1, static_cast<char>(name.size()));
    record += name;
    record.resize(256, '\0');
    for (int c = 0; c < 16; ++c) record += "\x06" + colour;
    return record;
}

const char* const Prefixes[16] = {"-c0 ",  "-c1 ",  "-c2 ",  "-c3 ",  "-bc0 ", "-bc1 ", "-bc2 ", "-bc3 ",
                                  "-sc0 ", "-sc1 ", "-sc2 ", "-sc3 ", "-wc0 ", "-wc1 ", "-wc2 ", "-wc3 "};

// The settings file's lines as the emulator double records them.
std::string PaletteLines(const std::string (&colours)[16]) {
    std::string lines;
    for (int c = 0; c < 16; ++c) lines += Prefixes[c] + colours[c] + "\r\n";
    return lines;
}

struct SchemesRun : ::testing::Test {
    DriveTree Tree;
    std::string Games, EmulatorLog;

    void SetUp() override {
        Games = LayOutGamesTree(Tree);
        EmulatorLog = Tree.Root + "/emulator.log";
        Tree.Write('D', "GAMEBOY/GAMES/TETRIS.GB", MakeCartImage("TETRIS", 0x00));
    }
    RunResult Cartix(const std::string& keys) {
        RunOptions o;
        o.Keys = keys;
        o.Env = {{"CARTIX_EMULATOR_LOG", EmulatorLog}};
        o.ScreenLog = true;
        o.TimeoutSeconds = 30;
        return RunCartix(Tree, o);
    }
    // What the emulator double recorded of each run's settings file.
    std::string Settings() const {
        std::string log = ReadHostFile(EmulatorLog), settings;
        for (std::size_t at = log.find("settings "); at != std::string::npos; at = log.find("settings ", at + 1))
            settings += log.substr(at, log.find("\nsave ", at) - at) + "|";
        return settings;
    }
};

TEST_F(SchemesRun, ASchemeDefinedAndPickedColoursEveryLaterRun) {
    // color0 Black from the list, windowcolor3 typed as hex, the rest defaults.
    const std::string colours =
        "<Down><Enter>" + Repeated("<Enter>", 14) + Repeated("<Down>", 48) + "<Enter>1C0FFEE<Enter>";
    // The first run is before the pick and carries no palette; the next two do.
    const std::string run = "<Down><Enter>" + BuildKeys;
    RunResult r = Cartix("<Enter>" + BuildKeys + run + "1<Enter>Mine<Enter>" + colours + "<Enter>" + BuildKeys + run +
                         run + "<Esc>");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;

    // One record in the start directory (C:\), none where the browser was.
    const std::string file = Tree.Read('C', "vgbskeme.dat");
    ASSERT_EQ(file.size(), 368u);
    EXPECT_EQ(file.substr(0, 5), "\x04Mine");
    EXPECT_FALSE(Tree.Exists('D', "GAMEBOY/GAMES/vgbskeme.dat"));

    const std::string chosen[16] = {"000000", "B0B0B0", "606060", "000000", "FFFFFF", "B0B0B0", "606060", "000000",
                                    "FFFFFF", "B0B0B0", "606060", "000000", "FFFFFF", "B0B0B0", "606060", "C0FFEE"};
    const std::string options = "-sound 0\r\n-verbose 0\r\n-video 1\r\n";
    const std::string palette = options + PaletteLines(chosen);
    const std::string withPalette = "settings TETRIS.CFG " + std::to_string(palette.size()) + "\n" + palette + "|";
    EXPECT_EQ(Settings(), "settings TETRIS.CFG 32\n" + options + "|" + withPalette + withPalette);

    // The picker showed the new scheme above "Enter your own", the cursor on it.
    bool shown = false;
    for (const ScreenDump& d : r.Log)
        shown = shown ||
            (d.Row(1).rfind("Pick a scheme, any scheme ...", 0) == 0 && d.Cells(3, 4, 4) == "Mine" &&
             d.Attr(4, 3) == 0x1E && d.Cells(4, 4, 14) == "Enter your own");
    EXPECT_TRUE(shown);
}

TEST_F(SchemesRun, APickFromTheStoredSchemesLoadsThatRecord) {
    Tree.Write('C', "vgbskeme.dat",
               SchemeRecord("Green", "9BBC0F") + SchemeRecord("Grey", "AAAAAA") + SchemeRecord("Sepia", "704214"));
    RunResult r = Cartix("<Enter>" + BuildKeys + "1HP<Down><Down><Up><Enter>" + BuildKeys + "<Down><Enter>" +
                         BuildKeys + "<Esc>");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::string grey[16];
    for (std::string& c : grey) c = "AAAAAA";
    const std::string settings = "-sound 0\r\n-verbose 0\r\n-video 1\r\n" + PaletteLines(grey);
    EXPECT_EQ(Settings(), "settings TETRIS.CFG " + std::to_string(settings.size()) + "\n" + settings + "|");
    EXPECT_EQ(Tree.Read('C', "vgbskeme.dat").size(), 3u * 368u);
}

}  // namespace
