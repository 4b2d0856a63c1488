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
    return ShellOutput("cd " + Quoted(tree.Root) + " && env -i HOME=" + Quoted(tree.Root + "/home") +
                       " PATH=/usr/bin:/bin " + BuiltProgram("cartix") + " " + arguments +
                       " 2>err.txt </dev/null; echo \"STATUS=$?\"; echo ERR:; cat err.txt");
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

// What `make install` puts in place: every program answers --version with the
// one version, and the manual pages render without a warning.
TEST(Installed, EveryProgramHasTheVersionAndThePagesRenderCleanly) {
    DriveTree tree;
    std::string prefix = tree.Root + "/prefix";
    ShellOutput("cmake --install " + Quoted(CARTIX_BINARY_DIR) + " --prefix " + Quoted(prefix) + " >/dev/null 2>&1");
    std::string programs =
        ShellOutput("ls " + Quoted(prefix + "/bin") + " " + Quoted(prefix + "/libexec/cartix") + " 2>/dev/null");
    ASSERT_NE(programs.find("cartix\n"), std::string::npos) << programs;
    std::string versions = ShellOutput("cd " + Quoted(prefix) +
                                       " && for p in bin/* libexec/cartix/*; do "
                                       "printf '%s: ' \"${p##*/}\"; \"$p\" --version </dev/null 2>&1 | head -1; done");
    std::string expected = ShellOutput("cd " + Quoted(prefix) +
                                       " && for p in bin/* libexec/cartix/*; do "
                                       "echo \"${p##*/}: ${p##*/} 1.0\"; done");
    EXPECT_EQ(versions, expected);
    std::string pages = ShellOutput("ls " + Quoted(prefix + "/share/man/man1"));
    EXPECT_EQ(pages, "cartix-codes.1\ncartix-import.1\ncartix-tools.1\ncartix.1\n");
    if (!ShellOutput("command -v groff").empty()) {
        EXPECT_EQ(ShellOutput("cd " + Quoted(prefix + "/share/man/man1") +
                              " && for f in *.1; do groff -man -ww -z \"$f\" 2>&1; done"),
                  "");
    }
}
