// What cartix answers on its own command line before anything is set up:
// --help and --version without a terminal or a per-user tree, and options it
// does not know refused rather than taken for a cart.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {
// Runs cartix with `arguments`, no terminal and HOME an empty folder; the
// result is standard output, then "ERR:" and standard error, then the status.
std::string RunWithoutTerminal(const DriveTree& tree, const std::string& arguments) {
    return ShellOutput("cd " + Quoted(tree.Root) + " && env -i HOME=" + Quoted(tree.Root + "/home") + " PATH=/usr/bin:/bin " +
                       BuiltProgram("cartix") + " " + arguments + " 2>err.txt </dev/null; echo \"STATUS=$?\"; echo ERR:; cat err.txt");
}
}  // namespace

TEST(CommandLine, HelpAndVersionNeedNoTerminalAndTouchNothing) {
    DriveTree tree;
    ShellOutput("mkdir " + Quoted(tree.Root + "/home"));
    std::string help = RunWithoutTerminal(tree, "--help");
    EXPECT_NE(help.find("STATUS=0"), std::string::npos) << help;
    for (const char* word : {"-D", "-Q", "-R", "CARTIX_DRIVES", "CARTIX_HOME", "DOS_PATH", "--check", "man cartix"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    EXPECT_NE(help.find("ERR:\n"), std::string::npos);
    EXPECT_EQ(help.substr(help.find("ERR:\n") + 5), "");
    std::string version = RunWithoutTerminal(tree, "-Q --version");
    EXPECT_EQ(version.substr(0, version.find("STATUS")), "cartix 1.0\n");
    EXPECT_NE(version.find("STATUS=0"), std::string::npos);
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(tree.Root + "/home")), "");
}

TEST(CommandLine, AnUnknownDoubleDashOptionIsRefusedNotRunAsACart) {
    DriveTree tree;
    ShellOutput("mkdir " + Quoted(tree.Root + "/home"));
    std::string out = RunWithoutTerminal(tree, "--bogus");
    EXPECT_NE(out.find("STATUS=2"), std::string::npos) << out;
    EXPECT_NE(out.find("ERR:\ncartix: unknown option --bogus (try cartix --help)\n"), std::string::npos) << out;
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(tree.Root + "/home")), "");
}
