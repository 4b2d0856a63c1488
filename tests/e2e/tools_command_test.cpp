// The command interpreter stand-in: finding the program as DOS does, passing
// the arguments with no shell meaning, and handing back the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/e2e.h"

namespace {

// Prints each argument on a line of its own, then ends with $ARGS_EXIT.
const char* EchoArgs = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\nexit ${ARGS_EXIT:-0}\n";

// Runs the interpreter against a drive tree of its own per test, with C: and D: present and an
// argument-printing script in C:\UTIL. That script makes both the words passed on and the exit
// status visible in the result.
struct CommandTest : ::testing::Test {
    DriveTree Tree;

    void SetUp() override {
        Tree.AddDrive('C');
        Tree.AddDrive('D');
        Script('C', "UTIL/ECHOARGS.EXE", EchoArgs);
    }
    // The mode is set after writing because the execute permission decides whether the interpreter
    // accepts the file as a program; passing 0644 gives a file that is found but not runnable.
    void Script(char drive, const std::string& relative, const std::string& text, mode_t mode = 0755) const {
        Tree.Write(drive, relative, text);
        chmod(Tree.Host(drive, relative).c_str(), mode);
    }
    RunResult Command(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                      const std::string& cwd = "") const {
        RunOptions o;
        o.Args = std::move(args);
        o.Env = std::move(env);
        // The default applies only when the test names no DOS_PATH, so an explicitly empty one
        // stays empty. C:\NOWHERE comes first, so finding ECHOARGS in C:\UTIL means the search
        // went on past an entry without it.
        if (!o.Env.count("DOS_PATH")) o.Env.emplace("DOS_PATH", "C:\\NOWHERE;C:\\UTIL");
        o.HostCwd = cwd;
        o.TimeoutSeconds = 20;
        return RunHeadless(Tree, BuiltProgram("command"), o);
    }
};

TEST_F(CommandTest, FindsTheProgramAlongTheDosPathWithItsExtension) {
    // A bare name, a lower-case name with extension and a full path without one must all reach
    // UTIL/ECHOARGS.EXE.
    for (const char* name : {"ECHOARGS", "echoargs.exe", "C:\\UTIL\\ECHOARGS"}) {
        for (const char* sw : {"/C", "/c"}) {
            RunResult r = Command({sw, name, "one", "two"});
            EXPECT_EQ(r.ExitCode, 0) << name << r.Stderr;
            EXPECT_EQ(r.Stdout, "one\ntwo\n") << name;
        }
    }
}

TEST_F(CommandTest, TheCurrentDirectoryComesFirstAndAFolderPartIsNotSearched) {
    // Prints other text than the script of the same name in C:\UTIL, so the output tells which one
    // ran.
    Script('D', "GAMES/ECHOARGS.BAT", "#!/bin/sh\necho from games\n");
    Script('D', "GAMES/NOTRUN.EXE", "#!/bin/sh\necho no\n", 0644);
    std::string games = Tree.Host('D', "GAMES");
    EXPECT_EQ(Command({"/C", "ECHOARGS"}, {}, games).Stdout, "from games\n");
    // UTIL\ECHOARGS.EXE lies on the PATH, but UTIL is no folder of D:\GAMES.
    EXPECT_EQ(Command({"/C", "UTIL\\ECHOARGS.EXE"}, {}, games).Stdout, "Bad command or file name\n");
    // A file without the execute permission is no program.
    RunResult r = Command({"/C", "NOTRUN"}, {}, games);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stdout, "Bad command or file name\n");
}

TEST_F(CommandTest, ArgumentsReachTheProgramAsPlainWordsCutAtBlanks) {
    std::string games = Tree.Host('D', "GAMES");
    Tree.MakeDir('D', "GAMES");
    // Nine arguments come out as eleven lines: "$(touch PWNED)" and "p  q" are each cut in two,
    // and the double blank yields no empty word.
    RunResult r = Command(
        {"/C", "ECHOARGS", "a$HOME", "b;c", "'q'", "\"d\"", "$(touch PWNED)", "x&y", "*", "p  q", "|>z"}, {}, games);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stdout, "a$HOME\nb;c\n'q'\n\"d\"\n$(touch\nPWNED)\nx&y\n*\np\nq\n|>z\n");
    // An empty folder shows that neither touch nor the > redirection took effect.
    EXPECT_EQ(Tree.List('D', "GAMES"), std::vector<std::string>{});
}

TEST_F(CommandTest, ExitStatusIsTheProgramsAndUnknownProgramsAreReported) {
    EXPECT_EQ(Command({"/C", "ECHOARGS"}, {{"ARGS_EXIT", "7"}}).ExitCode, 7);
    // A program ended by a signal is no missing program: 128 plus the signal.
    Script('C', "UTIL/KILLED.EXE", "#!/bin/sh\nkill -TERM $$\n");
    EXPECT_EQ(Command({"/C", "KILLED"}).ExitCode, 128 + 15);

    RunResult missing = Command({"/C", "NOSUCH", "x"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Stdout, "Bad command or file name\n");
    RunResult noPath = Command({"/C", "ECHOARGS"}, {{"DOS_PATH", ""}});
    EXPECT_EQ(noPath.Stdout, "Bad command or file name\n");
}

TEST_F(CommandTest, UsageForHelpAndForALineWithoutSlashC) {
    RunResult help = Command({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Stdout.find("Usage: command /C PROGRAM"), std::string::npos);
    // No arguments, no switch, a different switch, and /C without a program. Each ends with 2,
    // apart from the 1 of a program not found, and keeps standard output empty.
    for (auto args : {std::vector<std::string>{}, {"ECHOARGS"}, {"/K", "ECHOARGS"}, {"/C"}}) {
        RunResult r = Command(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Stderr.find("Usage:"), std::string::npos);
        EXPECT_EQ(r.Stdout, "");
    }
}

TEST_F(CommandTest, RunByHandNamesAreHostPaths) {
    std::string games = Tree.Host('D', "GAMES");
    Script('D', "GAMES/run.sh", EchoArgs);
    // The name is resolved from the working directory given as the last argument.
    RunResult r = Command({"/C", "./run.sh", "x"}, {{"CARTIX_DRIVES", ""}}, games);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "x\n");
}

}  // namespace
