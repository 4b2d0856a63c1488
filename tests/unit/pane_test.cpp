// The preview pane's pieces below the terminal: where the pane lies for a
// terminal's size, the lines under a picture, the switches, and the child
// left to run in the background.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "browser/preview.h"
#include "platform/pane.h"
#include "platform/spawn.h"
#include "support/cartimage.h"

namespace {

// Checks the placing, header lines and settings of the preview pane as plain functions, and the
// background child with real processes. A BackgroundChild carries the state between calls:
// StartInBackground fills in Pid, BackgroundChildEnded polls without waiting, and the child's end
// or StopBackgroundChild sets Pid back to -1.
TEST(PaneShape, BesideTheScreenFrom120ColumnsElseBelowItFrom45Rows) {
    struct Case {
        int Columns, Rows;
        PaneShape Want;
    } cases[] = {
        {170, 80, {80, 0, 90, 80}},
        {120, 25, {80, 0, 40, 25}},
        {119, 44, {}},
        {119, 45, {0, 25, 119, 20}},
        {80, 45, {0, 25, 80, 20}},
        {80, 25, {}},
        {200, 24, {}},  // smaller than the screen itself: no pane
        {79, 60, {}},
    };
    for (const Case& c : cases) {
        // The screen takes 80 by 25 cells and the pane gets the rest: 120 columns leave 40 beside
        // it, 45 rows leave 20 below. At 170x80 both would fit, and beside wins.
        PaneShape got = PaneShapeFor(c.Columns, c.Rows);
        std::string at = std::to_string(c.Columns) + "x" + std::to_string(c.Rows);
        EXPECT_EQ(got.Exists(), c.Want.Exists()) << at;
        EXPECT_EQ(got.Left, c.Want.Left) << at;
        EXPECT_EQ(got.Top, c.Want.Top) << at;
        EXPECT_EQ(got.Columns, c.Want.Columns) << at;
        EXPECT_EQ(got.Rows, c.Want.Rows) << at;
    }
}

TEST(PaneLines, SayTheHeadersTitleTypeSizesAndBattery) {
    std::string image = MakeCartImage("TETRIS", 0x1B, 0x100000);
    image[0x149] = 0x03;  // 32 KiB of RAM
    // Only the first 0x150 bytes go in, so the sizes must come from the header's codes, not from
    // the image's length.
    std::vector<PaneLine> lines = PreviewLines(image.substr(0, 0x150));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Text, "Title    TETRIS");
    EXPECT_EQ(lines[1].Text, "Type     MBC5+RAM+BATTERY");
    EXPECT_EQ(lines[2].Text, "ROM      1 MiB");
    EXPECT_EQ(lines[3].Text, "RAM      32 KiB");
    EXPECT_EQ(lines[4].Text, "Battery  yes");

    // The hex escape ends at Q because Q is no hex digit; a letter from A to F there would become
    // part of the escape.
    image = MakeCartImage("\x81QUEST", 0x00);
    image[0x148] = 0x0A;  // a size code no cart uses
    lines = PreviewLines(image.substr(0, 0x150));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Text, "Title    \x81QUEST");  // drawn as its code page 437 glyph
    EXPECT_EQ(lines[2].Text, "ROM      unknown");
    EXPECT_EQ(lines[3].Text, "RAM      none");
    EXPECT_EQ(lines[4].Text, "Battery  no");
    EXPECT_TRUE(PreviewLines("too short").empty());
}

TEST(PreviewSettings, TheSwitchAndTheSeconds) {
    struct Case {
        const char* Switch;
        const char* Seconds;
        bool On, SecondsValid;
        const char* Passed;
    } cases[] = {
        {nullptr, nullptr, true, true, "4"}, {"off", nullptr, false, true, "4"}, {"OFF", "2.5", false, true, "2.5"},
        {"on", "10", true, true, "10"},      {"", "0", true, false, "4"},        {nullptr, "3601", true, false, "4"},
        {nullptr, "1e3", true, false, "4"},  {nullptr, "2s", true, false, "4"},  {nullptr, "-1", true, false, "4"},
    };
    for (const Case& c : cases) {
        // Null means unset, which is a different case from the empty switch. Both variables are
        // set or cleared every time, so no case inherits from the one before.
        c.Switch ? setenv("CARTIX_PREVIEW", c.Switch, 1) : unsetenv("CARTIX_PREVIEW");
        c.Seconds ? setenv("CARTIX_PREVIEW_SECONDS", c.Seconds, 1) : unsetenv("CARTIX_PREVIEW_SECONDS");
        PreviewSettings s = ReadPreviewSettings();
        std::string at = std::string(c.Switch ? c.Switch : "-") + " " + (c.Seconds ? c.Seconds : "-");
        EXPECT_EQ(s.On, c.On) << at;
        EXPECT_EQ(s.SecondsValid, c.SecondsValid) << at;
        // The seconds stay text: 2.5 passes as written, while 0, 3601, 1e3, 2s and -1 are refused
        // and leave 4.
        EXPECT_EQ(s.Seconds, c.Passed) << at;
    }
    unsetenv("CARTIX_PREVIEW");
    unsetenv("CARTIX_PREVIEW_SECONDS");
}

ChildStart Shell(const std::string& script) {
    ChildStart child;
    child.Program = "/bin/sh";
    child.Arguments = {"-c", script};
    return child;
}

TEST(BackgroundChild, RunsInAGroupOfItsOwnWithoutTheTerminalsInput) {
    std::string out = ::testing::TempDir() + "cartix-background-XXXXXX";
    int fd = mkstemp(out.data());
    // The name in /proc's stat line is bracketed and may hold spaces, so sed cuts past the
    // bracket. State, parent and process group follow, which makes the group field 3.
    ChildStart child = Shell("sed 's/.*) //' /proc/$$/stat | cut -d' ' -f3; read line; echo \"read $?\"; exit 7");
    child.Output = fd;
    BackgroundChild running;
    ASSERT_EQ(StartInBackground(child, running), 0);
    ASSERT_GT(running.Pid, 0);
    // Kept aside because Pid is -1 once the end has been noticed.
    const pid_t pid = running.Pid;
    int status = -1;
    // 500 polls 10 ms apart allow about 5 seconds; after a timeout status is still -1 and the next
    // check fails.
    for (int i = 0; i < 500 && !BackgroundChildEnded(running, status); ++i) usleep(10000);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(running.Pid, -1);
    char text[64] = {};
    // pread starts at offset 0 wherever the child's writes left the file position, and the byte
    // held back keeps text null-terminated.
    ASSERT_GT(pread(fd, text, sizeof text - 1, 0), 0);
    close(fd);
    unlink(out.c_str());
    // Its own process group, and /dev/null to read: end of file at once.
    EXPECT_EQ(std::string(text), std::to_string(pid) + "\nread 1\n");
    EXPECT_FALSE(BackgroundChildEnded(running, status));
}

TEST(BackgroundChild, IsAskedWithoutWaitingAndStopped) {
    BackgroundChild running;
    // With exec the sleep takes over the shell's pid, so there is a single process to stop.
    ASSERT_EQ(StartInBackground(Shell("exec sleep 30"), running), 0);
    const pid_t pid = running.Pid;
    int status = -1;
    EXPECT_FALSE(BackgroundChildEnded(running, status));
    StopBackgroundChild(running);
    EXPECT_EQ(running.Pid, -1);
    // Signal 0 only asks whether the process exists, and a zombie would still answer.
    EXPECT_NE(kill(pid, 0), 0);  // gone, and reaped
    StopBackgroundChild(running);  // nothing left to stop

    ChildStart missing;
    missing.Program = "/nonexistent/program";
    EXPECT_NE(StartInBackground(missing, running), 0);
    EXPECT_EQ(running.Pid, -1);
}

}  // namespace
