// Starting outside programs: the PATH search and the direct starts, standard
// output on NUL while standard error shows on the program's screen, the
// redirection pair and the shell's memory rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/runner.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "progress/state.h"
#include "support/unit.h"

namespace {
class RunnerTest : public DosTest {
protected:
    std::string Marker;

    void SetUp() override {
        DosTest::SetUp();
        Tree.AddDrive('D');
        StartOn("");
        Marker = Tree.Root + "/marker";
        setenv("CARTIX_TEST_MARKER", Marker.c_str(), 1);
        unsetenv("DOS_PATH");
    }
    void TearDown() override {
        unsetenv("DOS_PATH");
        unsetenv("DOS_COMSPEC");
        unsetenv("CARTIX_FREE_MEMORY");
        DosTest::TearDown();
    }
    // A program that appends `label` and its arguments to the marker file.
    void WriteProgram(char drive, const std::string& relative, const std::string& label,
                      const std::string& extra = "") {
        std::string path = Tree.Host(drive, relative);
        WriteHostFile(path, "#!/bin/sh\necho " + label + " \"$@\" >> \"$CARTIX_TEST_MARKER\"\n" + extra);
        chmod(path.c_str(), 0755);
    }
    std::string Ran() {
        std::string text = ReadHostFile(Marker);
        unlink(Marker.c_str());
        return text;
    }
};

TEST_F(RunnerTest, RunQuietTriesTheNameThenEachPathEntryInOrder) {
    setenv("DOS_PATH", "C:\\UTIL;C:\\;C:", 1);
    Tree.MakeDir('C', "WORK");
    ASSERT_EQ(DosChangeDir("C:\\WORK"), DosOk);
    DosSelectDrive(3);
    struct Place {
        char Drive;
        const char* Relative;
        const char* Label;
    };
    // PKZIP.EXE as named (D:\), then C:\UTIL\, C:\ and C:PKZIP.EXE (C:'s
    // current directory, \WORK).
    const std::vector<Place> places = {{'D', "PKZIP.EXE", "named"},
                                       {'C', "UTIL/PKZIP.EXE", "util"},
                                       {'C', "PKZIP.EXE", "root"},
                                       {'C', "WORK/PKZIP.EXE", "relative"}};
    for (const Place& p : places) WriteProgram(p.Drive, p.Relative, p.Label);
    for (const Place& p : places) {
        RunQuiet("PKZIP.EXE", "-mex A.zip A.GB A.sav");
        EXPECT_EQ(Ran(), std::string(p.Label) + " -mex A.zip A.GB A.sav\n");
        unlink(Tree.Host(p.Drive, p.Relative).c_str());
    }
    RunQuiet("PKZIP.EXE", "X");
    EXPECT_EQ(Ran(), "");
    EXPECT_FALSE(OutputRedirected);
}

TEST_F(RunnerTest, RunQuietWithoutPathRunsOnlyTheNameAsGiven) {
    WriteProgram('C', "UTIL/PKUNZIP.EXE", "found");
    RunQuiet("PKUNZIP.EXE", "A.ZIP A.GB");
    EXPECT_EQ(Ran(), "");
    RunQuiet("C:\\UTIL\\PKUNZIP.EXE", "A.ZIP A.GB");
    EXPECT_EQ(Ran(), "found A.ZIP A.GB\n");
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "");
    EXPECT_EQ(BeepCount(), 0);
}

// The direct starts (the emulator, and PKUNZIP and PKZIP in debug mode) run
// the program named and nothing found along PATH.
TEST_F(RunnerTest, TheDirectStartsRunOnlyTheNameAsGiven) {
    setenv("DOS_PATH", "C:\\UTIL", 1);
    WriteProgram('C', "UTIL/EMU.EXE", "emulator");
    RunChildProgram("EMU.EXE", "TETRIS.GB", ChildOutput::InView, ProgramSearch::AsNamed);
    EXPECT_EQ(Ran(), "");
    RunChildProgram("C:\\UTIL\\EMU.EXE", "TETRIS.GB", ChildOutput::InView, ProgramSearch::AsNamed);
    EXPECT_EQ(Ran(), "emulator TETRIS.GB\n");
    EXPECT_FALSE(OutputRedirected);
}

// Runs `body` with our descriptors 1 and 2 going to files, and gives back
// what reached each.
template <typename Body>
std::pair<std::string, std::string> Captured(const std::string& dir, Body body) {
    std::string outName = dir + "/stdout", errName = dir + "/stderr";
    int savedOut = dup(1), savedErr = dup(2);
    int out = open(outName.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    int err = open(errName.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    body();
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    return {ReadHostFile(outName), ReadHostFile(errName)};
}

// Standard output goes to NUL; what the child writes to its error output
// shows on the program's screen, where DOS would have put it (at the cursor,
// a Unix line end taken as DOS's), and never on the terminal itself.
TEST_F(RunnerTest, RunQuietSilencesStandardOutputAndShowsErrorsOnTheScreen) {
    WriteProgram('C', "NOISY.EXE", "noisy", "echo to-stdout\nprintf 'to-stderr\\nsecond\\033[2J' >&2\n");
    WriteProgram('C', "AFTER.EXE", "after", "echo after-stdout\n");
    // The console's handles are taken at start-up, so it starts on the capture.
    auto [out, err] = Captured(Tree.Root, [this] {
        StartOn("");
        WriteText("before ");
        RunQuiet("C:\\NOISY.EXE", "");
        RunChildProgram("C:\\AFTER.EXE", "", ChildOutput::InView, ProgramSearch::AsNamed);
    });
    EXPECT_EQ(Ran(), "noisy\nafter\n");
    EXPECT_EQ(out.find("to-stdout"), std::string::npos);
    EXPECT_NE(out.find("after-stdout"), std::string::npos);
    EXPECT_EQ(err, "");
    EXPECT_EQ(TrimRight(ScreenRow(1)).Str(), "before to-stderr");
    // The escape is a glyph of the screen, not a control sequence.
    EXPECT_EQ(TrimRight(ScreenRow(2)).Str(), "second\x1B[2J");
    EXPECT_FALSE(OutputRedirected);
}

TEST_F(RunnerTest, TwoRedirectsAndOneRestoreLeaveTheConsole) {
    EXPECT_TRUE(RedirectOutput("NUL"));
    EXPECT_TRUE(RedirectOutput("NUL"));
    EXPECT_TRUE(OutputRedirected);
    RestoreOutput();
    EXPECT_FALSE(OutputRedirected);
    RestoreOutput();
    EXPECT_FALSE(OutputRedirected);
}

TEST_F(RunnerTest, RedirectUsesTheFirst79CharactersAndFailsQuietly) {
    EXPECT_FALSE(RedirectOutput("C:\\NOWHERE\\OUT.TXT"));
    EXPECT_FALSE(OutputRedirected);
    // 79 characters naming C:\OUTS.TXT, then a character no DOS name may hold.
    std::string name = "C:\\";
    for (int i = 0; i < 34; ++i) name += ".\\";
    name += "OUTS.TXT";
    ASSERT_EQ(name.size(), 79u);
    EXPECT_TRUE(RedirectOutput(name + "|X"));
    RestoreOutput();
    EXPECT_TRUE(Tree.Exists('C', "OUTS.TXT"));
}

TEST_F(RunnerTest, RunShellNeedsFourKilobytesOfFreeMemory) {
    WriteProgram('C', "SHELL.EXE", "shell");
    setenv("DOS_COMSPEC", "C:\\SHELL.EXE", 1);
    setenv("CARTIX_FREE_MEMORY", "4095", 1);
    EXPECT_EQ(RunShell("/c PKUNZIP.EXE A.ZIP A.GB"), 8);
    EXPECT_EQ(Ran(), "");
    setenv("CARTIX_FREE_MEMORY", "4096", 1);
    EXPECT_EQ(RunShell("/c PKUNZIP.EXE A.ZIP A.GB"), 0);
    EXPECT_EQ(Ran(), "shell /c PKUNZIP.EXE A.ZIP A.GB\n");
}

TEST_F(RunnerTest, RunShellWithoutAnInterpreterRunsNothingAndSucceeds) {
    setenv("DOS_COMSPEC", "C:\\NONE.COM", 1);
    EXPECT_EQ(RunShell("/c X"), 0);
}
}  // namespace
