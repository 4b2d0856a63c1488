// Child programs: arguments cut at blanks and never given to a shell, the
// child's folder, environment and standard output, and the DOS numbers for
// programs that cannot run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/exec.h"
#include "support/unit.h"

namespace fs = std::filesystem;

namespace {

// A script that records its arguments, folder and DOS environment, writes
// to both output streams when SPEAK is there and ends with the code in
// EXIT.TXT, if any.
const char* RecorderScript =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > ARGS.TXT\n"
    "pwd -P > CWD.TXT\n"
    "printf '%s\\n' \"$CARTIX_DRIVES\" \"$DOS_PATH\" \"$DOS_COMSPEC\" > ENV.TXT\n"
    "[ -f SPEAK ] && echo out && echo err >&2\n"
    "[ -f EXIT.TXT ] && exit $(cat EXIT.TXT)\n"
    "exit 0\n";

// The recorder script writes its reports under relative names, so they land in the folder the
// child starts in: the root of C: by default, or GAMES once a test has changed there.
class ExecTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        Tree.Write('C', "UTIL/RECORD.EXE", RecorderScript);
        // The execute bit has to be set by hand. PLAIN.EXE below, written the same way but without
        // this call, is refused with ErrAccessDenied.
        chmod(Tree.Host('C', "UTIL/RECORD.EXE").c_str(), 0755);
    }
    // Splits at line feeds and keeps blank lines, so "a\n\nb\n" gives "a", "", "b". Text after the
    // last line feed is dropped, and an empty file gives an empty list.
    std::vector<std::string> Lines(char drive, const std::string& file) {
        std::vector<std::string> lines;
        std::string text = Tree.Read(drive, file), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

// Points the process's descriptor `fd` at a file for as long as it lives.
struct CapturedDescriptor {
    int Fd, Saved;
    // The old target is duplicated into Saved before anything is redirected, since dup2 below
    // closes whatever `fd` referred to.
    CapturedDescriptor(int fd, const std::string& path) : Fd(fd), Saved(dup(fd)) {
        // Output still held in stdio buffers is written to the old target first; otherwise it
        // would turn up in the capture file.
        std::fflush(nullptr);
        int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(f, fd);
        // After dup2, `fd` holds its own reference to the open file, so the extra descriptor can
        // go.
        close(f);
    }
    ~CapturedDescriptor() {
        dup2(Saved, Fd);
        close(Saved);
    }
};

}  // namespace

TEST_F(ExecTest, TheTailIsCutAtBlanksAndNothingInItIsAShellWord) {
    // Runs of spaces and tabs count as one cut, and those at either end yield no empty argument.
    // Quotes are ordinary characters, so "q r" arrives as two arguments with a quote mark on each.
    ASSERT_EQ(DosExec("C:\\UTIL\\RECORD.EXE", "  a;b   c&d\t$(touch HACKED) `id` \"q r\" 'x'|y >z *  ",
                      ChildScreen::HandedBack),
              DosOk);
    EXPECT_EQ(Lines('C', "ARGS.TXT"),
              (std::vector<std::string>{"a;b", "c&d", "$(touch", "HACKED)", "`id`", "\"q", "r\"", "'x'|y", ">z", "*"}));
    // A shell would have run the touch and created HACKED, and would have taken >z as a
    // redirection and created z.
    EXPECT_FALSE(Tree.Exists('C', "HACKED"));
    EXPECT_FALSE(Tree.Exists('C', "z"));
    // The script opens ARGS.TXT for writing even when its loop has no arguments, so the ten lines
    // of the first run are gone and an empty list means an empty tail. The lower-case path also
    // shows that case doesn't matter.
    ASSERT_EQ(DosExec("C:\\util\\record.exe", "", ChildScreen::HandedBack), DosOk);
    EXPECT_TRUE(Lines('C', "ARGS.TXT").empty());
}

TEST_F(ExecTest, TheChildStartsInTheCurrentDosDirectoryWithTheDosView) {
    Tree.MakeDir('C', "GAMES");
    setenv("DOS_PATH", "C:\\UTIL", 1);
    // With the variable unset here, the C:\COMMAND.COM expected below has to be a default rather
    // than something inherited.
    unsetenv("DOS_COMSPEC");
    ASSERT_EQ(ChDir("C:\\GAMES"), DosOk);
    // No drive is given, so the path is taken from the root of the current drive even though the
    // current directory is GAMES.
    ASSERT_EQ(DosExec("\\UTIL\\RECORD.EXE", "", ChildScreen::HandedBack), DosOk);
    // The script uses pwd -P, which resolves symbolic links, so the expected path has to be
    // canonical as well.
    EXPECT_EQ(Lines('C', "GAMES/CWD.TXT"), std::vector<std::string>{fs::canonical(Tree.Host('C', "GAMES")).string()});
    EXPECT_EQ(Lines('C', "GAMES/ENV.TXT"), (std::vector<std::string>{Tree.Mapping(), "C:\\UTIL", "C:\\COMMAND.COM"}));
    unsetenv("DOS_PATH");
}

TEST_F(ExecTest, HandleOneReachesTheChildAndStandardErrorStaysOurs) {
    std::string err = Tree.Root + "/stderr.txt";
    Tree.Write('C', "SPEAK", "");
    {
        // The capture lives in its own block so that descriptor 2 is back in place before the file
        // is examined.
        CapturedDescriptor capture(2, err);
        int h = -1;
        ASSERT_EQ(DosCreate("C:\\OUT.TXT", h), DosOk);
        // Handle 1 now refers to OUT.TXT by itself, which is why h can be closed before the child
        // starts.
        ASSERT_EQ(DosForceDup(h, 1), DosOk);
        DosClose(h);
        ASSERT_EQ(DosExec("C:\\UTIL\\RECORD.EXE", "", ChildScreen::HandedBack), DosOk);
    }
    EXPECT_EQ(Tree.Read('C', "OUT.TXT"), "out\n");
    EXPECT_EQ(ReadHostFile(err), "err\n");
}

TEST_F(ExecTest, OutputSentToNulIsGoneAndConBringsItBackToTheOriginalStdout) {
    std::string out = Tree.Root + "/stdout.txt";
    Tree.Write('C', "SPEAK", "");
    {
        CapturedDescriptor capture(1, out), quiet(2, Tree.Root + "/stderr.txt");
        StartOn("");  // handle 1 and "CON" now stand for the captured descriptor
        int h = -1;
        ASSERT_EQ(DosCreate("NUL", h), DosOk);
        ASSERT_EQ(DosForceDup(h, 1), DosOk);
        DosClose(h);
        ASSERT_EQ(DosExec("C:\\UTIL\\RECORD.EXE", "first", ChildScreen::HandedBack), DosOk);
        ASSERT_EQ(DosOpen("CON", OpenWrite, h), DosOk);
        ASSERT_EQ(DosForceDup(h, 1), DosOk);
        DosClose(h);
        // Both runs print "out", so the single "out" expected at the end can only be from this
        // one; the first went to NUL.
        ASSERT_EQ(DosExec("C:\\UTIL\\RECORD.EXE", "second", ChildScreen::HandedBack), DosOk);
    }
    // Descriptor 1 has been restored by now, so starting again ties handle 1 and CON to the real
    // standard output instead of the capture file.
    StartOn("");
    EXPECT_EQ(ReadHostFile(out), "out\n");
}

TEST_F(ExecTest, ProgramsThatCannotRunGiveDosErrors) {
    Tree.Write('C', "UTIL/PLAIN.EXE", "#!/bin/sh\nexit 0\n");
    Tree.Write('C', "UTIL/TEXT.EXE", "just text\n");
    chmod(Tree.Host('C', "UTIL/TEXT.EXE").c_str(), 0755);
    // UTIL exists and only the file is missing here, while in the next case the folder itself is
    // missing, which has its own error number.
    EXPECT_EQ(DosExec("C:\\UTIL\\NOPE.EXE", "", ChildScreen::HandedBack), ErrFileNotFound);
    EXPECT_EQ(DosExec("C:\\NOPE\\NOPE.EXE", "", ChildScreen::HandedBack), ErrPathNotFound);
    EXPECT_EQ(DosExec("C:\\UTIL", "", ChildScreen::HandedBack), ErrAccessDenied);
    EXPECT_EQ(DosExec("C:\\UTIL\\PLAIN.EXE", "", ChildScreen::HandedBack), ErrAccessDenied);  // no execute bit
    // This file may be executed but has no #! line, so the system can't load it. A shell would try
    // it as a script; here it is a format error.
    EXPECT_EQ(DosExec("C:\\UTIL\\TEXT.EXE", "", ChildScreen::HandedBack), ErrInvalidFormat);
    EXPECT_EQ(DosExec("NUL", "", ChildScreen::HandedBack), ErrAccessDenied);
    // Being a file is separate from being runnable: PLAIN.EXE counts although it was just refused,
    // and a folder doesn't.
    EXPECT_TRUE(DosIsFile("C:\\UTIL\\PLAIN.EXE"));
    EXPECT_FALSE(DosIsFile("C:\\UTIL"));
    EXPECT_FALSE(DosIsFile("C:\\UTIL\\NOPE.EXE"));
}

TEST_F(ExecTest, TheExitCodeIsKeptAndCtrlCIsTheChildsWhileItRuns) {
    Tree.Write('C', "EXIT.TXT", "7");
    ASSERT_EQ(DosExec("C:\\UTIL\\RECORD.EXE", "", ChildScreen::HandedBack), DosOk);
    EXPECT_EQ(DosChildExitCode(), 7);
    // A child ended by a signal: 128 plus the signal, as a shell reports it.
    Tree.Write('C', "UTIL/TERM.EXE", "#!/bin/sh\nkill -TERM $$\n");
    chmod(Tree.Host('C', "UTIL/TERM.EXE").c_str(), 0755);
    // DosExec reports whether the program could be started, so it returns DosOk even for a child
    // that dies; how it ended is found in the exit code.
    ASSERT_EQ(DosExec("C:\\UTIL\\TERM.EXE", "", ChildScreen::HandedBack), DosOk);
    EXPECT_EQ(DosChildExitCode(), 128 + SIGTERM);

    // The child interrupts its parent: the parent ignores it while waiting
    // and has its own handling back afterwards.
    Tree.Write('C', "UTIL/INT.EXE", "#!/bin/sh\nkill -INT $PPID\nexit 3\n");
    chmod(Tree.Host('C', "UTIL/INT.EXE").c_str(), 0755);
    // The handler is a lambda without captures, so it can reach only static data, and sig_atomic_t
    // is the type a signal handler may write.
    static volatile sig_atomic_t caught = 0;
    struct sigaction handler = {}, previous = {};
    handler.sa_handler = [](int) { caught = 1; };
    sigemptyset(&handler.sa_mask);
    sigaction(SIGINT, &handler, &previous);
    ASSERT_EQ(DosExec("C:\\UTIL\\INT.EXE", "", ChildScreen::HandedBack), DosOk);
    EXPECT_EQ(DosChildExitCode(), 3);
    // Zero shows the interrupt was discarded during the wait, not held back and delivered once the
    // handler returned.
    EXPECT_EQ(caught, 0);
    struct sigaction now = {};
    // One call puts the earlier handling back and fetches what was in force, which must be the
    // handler installed above.
    sigaction(SIGINT, &previous, &now);
    EXPECT_EQ(now.sa_handler, handler.sa_handler);
}

TEST_F(ExecTest, FreeMemoryComesFromTheEnvironmentForTests) {
    unsetenv("CARTIX_FREE_MEMORY");
    // The figure used when the variable is absent; it is unset first in case the surrounding
    // environment defines it.
    EXPECT_EQ(ReportedFreeMemory(), 436000);
    setenv("CARTIX_FREE_MEMORY", "4095", 1);
    EXPECT_EQ(ReportedFreeMemory(), 4095);
    unsetenv("CARTIX_FREE_MEMORY");
}
