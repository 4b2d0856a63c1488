// Starting a child: what the caller ignores stays ignored in the child, as
// under a shell, while its handlers and the terminal keys go back to their
// defaults; and a program that cannot start is its errno.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/spawn.h"

namespace {

// The child's ignored signals as /proc reports them: a hex mask, bit N-1 for signal N.
unsigned long long ChildIgnoredSignals() {
    std::string path = ::testing::TempDir() + "cartix-spawn-XXXXXX";
    int fd = mkstemp(path.data());
    ChildStart child;
    child.Program = "/bin/sh";
    child.Arguments = {"-c", "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status"};
    child.Output = fd;
    int status = -1;
    EXPECT_EQ(SpawnAndWait(child, status), 0);
    EXPECT_EQ(status, 0);
    char text[64] = {};
    EXPECT_GT(pread(fd, text, sizeof text - 1, 0), 0);
    close(fd);
    unlink(path.c_str());
    return std::stoull(text, nullptr, 16);
}

void Handler(int) {}

// Ctrl-Z too: the stop that follows the child's is no reason to take an
// ignored one from it.
TEST(Spawn, IgnoredSignalsStayIgnoredAndTheRestStartAtTheirDefaults) {
    struct sigaction ignore = {}, handle = {}, oldPipe = {}, oldInt = {}, oldUsr = {}, oldStop = {};
    ignore.sa_handler = SIG_IGN;
    handle.sa_handler = Handler;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGINT, &handle, &oldInt);
    sigaction(SIGUSR1, &handle, &oldUsr);
    sigaction(SIGTSTP, &ignore, &oldStop);
    unsigned long long ignored = ChildIgnoredSignals();
    struct sigaction stopAfter = {};
    sigaction(SIGTSTP, &oldStop, &stopAfter);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGUSR1, &oldUsr, nullptr);
    EXPECT_TRUE(ignored & (1ull << (SIGPIPE - 1)));
    EXPECT_TRUE(ignored & (1ull << (SIGTSTP - 1)));
    EXPECT_EQ(stopAfter.sa_handler, SIG_IGN);
    EXPECT_FALSE(ignored & (1ull << (SIGINT - 1)));
    EXPECT_FALSE(ignored & (1ull << (SIGQUIT - 1)));
    EXPECT_FALSE(ignored & (1ull << (SIGUSR1 - 1)));
}

TEST(Spawn, AProgramThatCannotStartIsItsErrno) {
    ChildStart child;
    child.Program = "/nonexistent/program";
    int status = -1;
    EXPECT_EQ(SpawnAndWait(child, status), ENOENT);
    EXPECT_EQ(status, -1);
}

}  // namespace
