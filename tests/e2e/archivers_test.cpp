// The PKZIP and PKUNZIP stand-ins as Cartix and users run them: against
// Info-ZIP zip and unzip, through the DOS view and as host tools, with
// hostile member names, damaged archives and a kill at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archives.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {
// Runs a tool in a host folder, through the DOS view or as a host tool.
RunResult Tool(const DriveTree& tree, const std::string& program, std::vector<std::string> args, const std::string& cwd,
               bool dosView = true) {
    RunOptions options;
    options.Args = std::move(args);
    options.HostCwd = cwd;
    if (!dosView) options.Env["CARTIX_DRIVES"] = "";
    return RunHeadless(tree, BuiltProgram(program), options);
}

int Shell(const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); }

// Bytes like a cart image: some random, some zeros, so deflate has work.
std::string CartBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        if (i % 4096 < 3000) bytes[i] = static_cast<char>(random());
    return bytes;
}

std::vector<std::string> TreeListing(const std::string& root) {
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string n = e.path().filename().string();
        if (n != ".stdout" && n != ".stderr") names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned Crc32(const std::string& data) {
    unsigned crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A stored ZIP archive holding members with any names at all.
std::string CraftZip(const std::vector<std::pair<std::string, std::string>>& members) {
    auto crc32 = Crc32;
    auto le = [](std::string& out, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string local, central;
    for (auto& [name, data] : members) {
        unsigned crc = crc32(data), offset = static_cast<unsigned>(local.size());
        unsigned size = static_cast<unsigned>(data.size()), length = static_cast<unsigned>(name.size());
        le(local, 0x04034b50, 4);
        for (unsigned v : {20u, 0u, 0u, 0u, 0x5021u}) le(local, v, 2);
        for (unsigned v : {crc, size, size}) le(local, v, 4);
        le(local, length, 2);
        le(local, 0, 2);
        local += name + data;
        le(central, 0x02014b50, 4);
        for (unsigned v : {20u, 20u, 0u, 0u, 0u, 0x5021u}) le(central, v, 2);
        for (unsigned v : {crc, size, size}) le(central, v, 4);
        for (unsigned v : {length, 0u, 0u, 0u, 0u}) le(central, v, 2);
        le(central, 0, 4);
        le(central, offset, 4);
        central += name;
    }
    std::string zip = local + central;
    le(zip, 0x06054b50, 4);
    for (unsigned v : {0u, 0u, unsigned(members.size()), unsigned(members.size())}) le(zip, v, 2);
    le(zip, static_cast<unsigned>(central.size()), 4);
    le(zip, static_cast<unsigned>(local.size()), 4);
    le(zip, 0, 2);
    return zip;
}

// The fields of the first member's headers that the tests alter: in its
// local header (at the start of the archive) or its central record.
enum class Header { Local, Central };
enum class Field { Signature, Method, Crc, CompressedSize, Size, Offset };

void Patch(std::string& zip, Header header, Field field, unsigned value) {
    std::size_t base = header == Header::Local ? 0 : zip.find("PK\x01\x02");
    ASSERT_NE(base, std::string::npos);
    int shift = header == Header::Local ? 0 : 2;  // the central record holds one more field in front
    std::size_t at = 0, size = 4;
    switch (field) {
        case Field::Signature: at = 0; break;
        case Field::Method: at = 8 + shift, size = 2; break;
        case Field::Crc: at = 14 + shift; break;
        case Field::CompressedSize: at = 18 + shift; break;
        case Field::Size: at = 22 + shift; break;
        case Field::Offset: at = 42; break;  // of the local header, in the central record
    }
    for (std::size_t i = 0; i < size; ++i) zip[base + at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Hidden files a tool may leave: its temporaries.

std::vector<std::string> HiddenFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.' && e.path().filename() != ".stdout" &&
            e.path().filename() != ".stderr")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Archivers : public ::testing::Test {
protected:
    DriveTree Tree;
    std::string Games;  // host folder of C:\GAMES
    void SetUp() override {
        Tree.AddDrive('C');
        Tree.MakeDir('C', "GAMES");
        Games = Tree.Host('C', "GAMES");
    }
    std::string At(const std::string& name) const { return Games + "/" + name; }
};
}  // namespace

TEST_F(Archivers, InfoZipReadsOursAndWeReadTheirs) {
    std::string image = CartBytes(300000, 1);
    Tree.Write('C', "GAMES/GAME.GB", image);
    Tree.Write('C', "GAMES/GAME.SAV", "save one");
    RunResult r = Tool(Tree, "pkzip", {"-mex", "GAME.ZIP", "GAME.GB", "GAME.SAV"}, Games);
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_FALSE(Tree.Exists('C', "GAMES/GAME.GB"));
    EXPECT_FALSE(Tree.Exists('C', "GAMES/GAME.SAV"));
    EXPECT_EQ(Shell("unzip -tqq " + Quoted(At("GAME.ZIP"))), 0);
    EXPECT_EQ(ZipMember(At("GAME.ZIP"), "GAME.GB"), image);

    // Replacing one member keeps the other.
    Tree.Write('C', "GAMES/GAME.SAV", "save two");
    r = Tool(Tree, "pkzip", {"-m", "GAME.ZIP", "GAME.SAV"}, Games);
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(ZipMembers(At("GAME.ZIP")), (std::vector<std::string>{"GAME.GB", "GAME.SAV"}));
    EXPECT_EQ(ZipMember(At("GAME.ZIP"), "GAME.SAV"), "save two");
    EXPECT_EQ(ZipMember(At("GAME.ZIP"), "GAME.GB"), image);

    // Theirs, deflated, with the member's time kept.
    Tree.MakeDir('C', "THEIRS");
    Tree.Write('C', "THEIRS/OTHER.GB", image);
    ASSERT_EQ(Shell("touch -d '2001-02-03 04:05:06' " + Quoted(Tree.Host('C', "THEIRS/OTHER.GB"))), 0);
    ASSERT_NO_FATAL_FAILURE(ZipFilesIn(Tree.Host('C', "THEIRS"), "OTHER.ZIP", {"OTHER.GB"}, "-9 -m"));
    struct stat zipped;
    ASSERT_EQ(stat(Tree.Host('C', "THEIRS/OTHER.ZIP").c_str(), &zipped), 0);
    r = Tool(Tree, "pkunzip", {"..\\THEIRS\\OTHER"}, Games);
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(Tree.Read('C', "GAMES/OTHER.GB"), image);
    struct stat out;
    ASSERT_EQ(stat(At("OTHER.GB").c_str(), &out), 0);
    struct tm when {};
    when.tm_year = 101, when.tm_mon = 1, when.tm_mday = 3, when.tm_hour = 4, when.tm_min = 5, when.tm_sec = 6;
    when.tm_isdst = -1;
    EXPECT_LE(std::llabs(static_cast<long long>(out.st_mtime - mktime(&when))), 2);
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"GAME.ZIP", "OTHER.GB"}));
}

TEST_F(Archivers, PkunzipNeverReplacesAFile) {
    Tree.Write('C', "GAMES/ARC.ZIP", CraftZip({{"A.GB", "archived"}, {"B.SAV", "save"}}));
    Tree.Write('C', "GAMES/a.gb", "mine");  // the same DOS name in other case
    RunResult r = Tool(Tree, "pkunzip", {"ARC.ZIP"}, Games);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Stdout.find("Skipping: A.GB (file exists)"), std::string::npos) << r.Stdout;
    EXPECT_EQ(Tree.Read('C', "GAMES/a.gb"), "mine");
    EXPECT_FALSE(Tree.Exists('C', "GAMES/A.GB"));
    EXPECT_EQ(Tree.Read('C', "GAMES/B.SAV"), "save");
    // Again as a host tool: B.SAV is now there too.
    r = Tool(Tree, "pkunzip", {"ARC.ZIP", "b.sav"}, Games, false);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(Tree.Read('C', "GAMES/B.SAV"), "save");
}

TEST_F(Archivers, PkunzipWritesOnlyIntoTheCurrentFolder) {
    Tree.MakeDir('C', "GAMES/IN");
    std::string abs = Tree.Root + "/EVIL2.TXT";
    Tree.Write('C', "GAMES/BAD.ZIP",
               CraftZip({{"../EVIL1.TXT", "x"},
                         {abs, "x"},
                         {"C:\\EVIL3.TXT", "x"},
                         {"..\\EVIL4.TXT", "x"},
                         {"SUB/EVIL5.TXT", "x"},
                         {"C:EVIL6.TXT", "x"},
                         {"..", "x"},
                         {"EV\x1b[2JIL", "x"},
                         {"EV\x7fIL", "x"},
                         {"EV\xC2\x9B"
                          "2JIL",
                          "x"},  // U+009B, a control-sequence opener
                         {"GOOD.TXT", "good"}}));
    for (bool dosView : {true, false}) {
        SCOPED_TRACE(dosView ? "DOS view" : "host");
        std::vector<std::string> before = TreeListing(Tree.Root);
        RunResult r =
            Tool(Tree, "pkunzip", {dosView ? "..\\BAD.ZIP" : "../BAD.ZIP"}, Tree.Host('C', "GAMES/IN"), dosView);
        EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
        EXPECT_EQ(Tree.List('C', "GAMES/IN"), std::vector<std::string>{"GOOD.TXT"});
        std::vector<std::string> after = TreeListing(Tree.Root);
        after.erase(std::remove(after.begin(), after.end(), Tree.Host('C', "GAMES/IN/GOOD.TXT")), after.end());
        EXPECT_EQ(after, before);
        EXPECT_NE(r.Stdout.find("Refusing: ../EVIL1.TXT"), std::string::npos) << r.Stdout;
        EXPECT_EQ(r.Stdout.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.Stdout.find("\xC2\x9B"), std::string::npos) << r.Stdout;
        fs::remove(Tree.Host('C', "GAMES/IN/GOOD.TXT"));
    }
}

TEST_F(Archivers, PkunzipReportsBadArchivesAndChangesNothing) {
    std::string real = CraftZip({{"A.GB", std::string(5000, 'a')}});
    struct Case {
        const char* name;
        std::string bytes;  // none: no archive at all
        int status;
    } cases[] = {
        {"missing", "", 9},
        {"empty", std::string(), 3},
        {"garbage", std::string(3000, 'G'), 3},
        {"truncated", real.substr(0, real.size() - 30), 3},
        {"no members", CraftZip({}), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Games);
        Tree.MakeDir('C', "GAMES");
        if (std::string(c.name) != "missing") Tree.Write('C', "GAMES/X.ZIP", c.bytes);
        std::vector<std::string> before = TreeListing(Tree.Root);
        RunResult r = Tool(Tree, "pkunzip", {"X", "A.GB"}, Games);
        EXPECT_EQ(r.ExitCode, c.status) << r.Stdout << r.Stderr;
        EXPECT_FALSE(r.Stderr.empty());
        EXPECT_EQ(TreeListing(Tree.Root), before);
    }
}

TEST_F(Archivers, PkunzipTakesTheMembersThereAndNamesTheOthers) {
    Tree.Write('C', "GAMES/tetris.zip", CraftZip({{"tetris.gb", "image"}}));
    RunResult r = Tool(Tree, "pkunzip", {"TETRIS", "TETRIS.GB", "TETRIS.SAV"}, Games);
    EXPECT_EQ(r.ExitCode, 11);
    EXPECT_EQ(Tree.Read('C', "GAMES/tetris.gb"), "image");
    EXPECT_NE(r.Stdout.find("TETRIS.SAV"), std::string::npos) << r.Stdout;
    EXPECT_TRUE(r.Stderr.empty()) << r.Stderr;  // the cart run shows stderr on the screen
}

TEST_F(Archivers, PkzipResolvesNamesThroughTheDosView) {
    Tree.Write('C', "GAMES/tetris.sav", "save");
    ASSERT_EQ(Tool(Tree, "pkzip", {"-ex", "tetris.zip", "tetris.sav"}, Games).ExitCode, 0);
    Tree.Write('C', "GAMES/tetris.sav", "newer save");
    RunResult r = Tool(Tree, "pkzip", {"-mex", "TETRIS.ZIP", "TETRIS.SAV"}, Games);
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(Tree.List('C', "GAMES"), std::vector<std::string>{"tetris.zip"});
    EXPECT_EQ(ZipMember(At("tetris.zip"), "tetris.sav"), "newer save");

    // Wildcards find files in any case and pass folders by.
    Tree.Write('C', "GAMES/a.gb", "a");
    Tree.Write('C', "GAMES/B.GB", "b");
    Tree.MakeDir('C', "GAMES/DIR.GB");
    r = Tool(Tree, "pkzip", {"-m", "SET", "*.GB"}, Games);
    ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(ZipMembers(At("SET.ZIP")), (std::vector<std::string>{"a.gb", "B.GB"}));
    EXPECT_TRUE(fs::is_directory(At("DIR.GB")));
}

// A link to a folder beside the drive whose path begins with the drive's
// own (".../C2" beside ".../C") leads nowhere in the DOS view.
TEST_F(Archivers, NeitherToolReachesAFolderBesideTheDrive) {
    std::string beside = Tree.Host('C') + "2";
    fs::create_directory(beside);
    WriteHostFile(beside + "/NEAR.TXT", "near");
    ZipFilesIn(beside, "NEAR.ZIP", {"NEAR.TXT"});
    fs::create_directory_symlink(beside, At("NEAR"));

    RunResult zip = Tool(Tree, "pkzip", {"OUT.ZIP", "NEAR\\NEAR.TXT"}, Games);
    EXPECT_EQ(zip.ExitCode, 12) << zip.Stdout << zip.Stderr;
    Tree.Write('C', "GAMES/LOCAL.TXT", "local");
    RunResult into = Tool(Tree, "pkzip", {"NEAR\\NEAR.ZIP", "LOCAL.TXT"}, Games);
    EXPECT_EQ(into.ExitCode, 16) << into.Stdout << into.Stderr;
    RunResult unzip = Tool(Tree, "pkunzip", {"NEAR\\NEAR.ZIP"}, Games);
    EXPECT_EQ(unzip.ExitCode, 9) << unzip.Stdout << unzip.Stderr;
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"LOCAL.TXT", "NEAR"}));
    EXPECT_EQ(ShellOutput("ls " + Quoted(beside)), "NEAR.TXT\nNEAR.ZIP\n");
}

TEST_F(Archivers, PkzipWithNothingToAddLeavesEverythingAlone) {
    Tree.MakeDir('C', "GAMES/DIR.GB");
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"-mex", "TETRIS.ZIP", "TETRIS.SAV"}},  // the save the cart never wrote
        {{"-mex", "DIR.zip", "DIR.GB", "DIR.sav"}},  // a folder named like an image
    };
    for (const Case& c : cases) {
        std::vector<std::string> before = TreeListing(Tree.Root);
        RunResult r = Tool(Tree, "pkzip", c.args, Games);
        EXPECT_EQ(r.ExitCode, 12) << r.Stdout << r.Stderr;
        EXPECT_EQ(TreeListing(Tree.Root), before);
        EXPECT_TRUE(r.Stderr.empty()) << r.Stderr;
    }
}

TEST_F(Archivers, PkzipMoveKeepsTheFilesWhenTheArchiveCannotBeWritten) {
    Tree.AddDrive('D', true);
    Tree.Write('D', "OLD.ZIP", CraftZip({{"A.GB", "old"}}));
    struct Case {
        const char* name;
        std::string archive;  // as named on the command line
        std::string host;  // where it is
        int status;
    } cases[] = {
        {"damaged", "DAMAGED.ZIP", At("DAMAGED.ZIP"), 2},
        {"read-only", "LOCKED.ZIP", At("LOCKED.ZIP"), 15},
        {"on a CD-ROM", "D:\\OLD.ZIP", Tree.Host('D', "OLD.ZIP"), 15},
        {"linked in from outside the drive", "LINKED.ZIP", Tree.Root + "/outside.zip", 15},
    };
    WriteHostFile(Tree.Root + "/outside.zip", CraftZip({{"A.GB", "old"}}));
    fs::create_symlink(Tree.Root + "/outside.zip", At("LINKED.ZIP"));
    Tree.Write('C', "GAMES/DAMAGED.ZIP", "PK\x03\x04 not really");
    Tree.Write('C', "GAMES/LOCKED.ZIP", CraftZip({{"A.GB", "old"}}));
    fs::permissions(At("LOCKED.ZIP"), fs::perms::owner_read | fs::perms::group_read);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree.Write('C', "GAMES/A.SAV", "save");
        std::string old = ReadHostFile(c.host);
        RunResult r = Tool(Tree, "pkzip", {"-mex", c.archive, "A.SAV"}, Games);
        EXPECT_EQ(r.ExitCode, c.status) << r.Stdout << r.Stderr;
        EXPECT_FALSE(r.Stderr.empty());
        EXPECT_EQ(ReadHostFile(c.host), old);
        EXPECT_EQ(Tree.Read('C', "GAMES/A.SAV"), "save");
    }
}

TEST_F(Archivers, KilledPkzipLosesNeitherArchiveNorFile) {
    std::string image = CartBytes(6 << 20, 2);
    Tree.Write('C', "GAMES/BIG.GB", "the old image");
    ASSERT_EQ(Tool(Tree, "pkzip", {"-m", "BIG.ZIP", "BIG.GB"}, Games, false).ExitCode, 0);
    std::string oldArchive = Tree.Read('C', "GAMES/BIG.ZIP");
    int killedEarly = 0, finished = 0;
    for (int delay : {0, 2, 5, 10, 20, 40, 70, 110, 160, 230, 400}) {
        SCOPED_TRACE(delay);
        Tree.Write('C', "GAMES/BIG.ZIP", oldArchive);
        Tree.Write('C', "GAMES/BIG.GB", image);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(Games.c_str()) != 0) _exit(126);
            if (!freopen("/dev/null", "w", stdout)) _exit(126);
            unsetenv("CARTIX_DRIVES");
            std::string program = BuiltProgram("pkzip");
            execl(program.c_str(), program.c_str(), "-mex", "BIG.ZIP", "BIG.GB", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        (WIFSIGNALED(status) ? killedEarly : finished)++;

        std::string archive = Tree.Read('C', "GAMES/BIG.ZIP");
        if (archive != oldArchive) {
            EXPECT_TRUE(ZipMember(At("BIG.ZIP"), "BIG.GB") == image);
        }
        if (!Tree.Exists('C', "GAMES/BIG.GB")) EXPECT_NE(archive, oldArchive);
        else EXPECT_EQ(Tree.Read('C', "GAMES/BIG.GB"), image);
    }
    EXPECT_GT(killedEarly, 0);
    std::printf("killed while working: %d, finished first: %d\n", killedEarly, finished);
}

TEST_F(Archivers, NamesWithShellCharactersArePlainNames) {
    struct Case {
        std::string name;
        bool dosView;
    } cases[] = {
        {"a&b $(touch HACKED);'q\"`.gb", false},
        {"$A&(')`.GB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Games);
        Tree.MakeDir('C', "GAMES/OUT");
        Tree.Write('C', "GAMES/" + c.name, "data");
        RunResult r = Tool(Tree, "pkzip", {"-m", "S.ZIP", c.name}, Games, c.dosView);
        ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(ZipMembers(At("S.ZIP")), std::vector<std::string>{c.name});
        r = Tool(Tree, "pkunzip", {c.dosView ? "..\\S.ZIP" : "../S.ZIP", c.name}, At("OUT"), c.dosView);
        ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(Tree.List('C', "GAMES/OUT"), std::vector<std::string>{c.name});
        EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"OUT", "S.ZIP"}));
    }
}

// A tool under strace, in a host folder: `trace` names the calls to log
// into strace.log there; `delay` holds each rename that long (microseconds).
pid_t StartTraced(const std::string& folder, const std::string& trace, int delay, std::vector<std::string> command) {
    command[0] = BuiltProgram(command[0]);
    std::vector<std::string> words = {"strace",
                                      "-f",
                                      "-qq",
                                      "-o",
                                      "strace.log",
                                      "-e",
                                      "trace=" + trace,
                                      "-e",
                                      "inject=rename,renameat,renameat2:delay_enter=" + std::to_string(delay)};
    words.insert(words.end(), command.begin(), command.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(126);
        unsetenv("CARTIX_DRIVES");
        // In a sanitizer build: LeakSanitizer cannot work under ptrace.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (asan && *asan ? std::string(asan) + ":" : std::string()).append("detect_leaks=0").c_str(), 1);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp("strace", argv.data());
        _exit(127);
    }
    return pid;
}

// Waits until a tool's temporary sibling appears in `folder`, and a little more.
bool AwaitTemporary(const std::string& folder) {
    for (int i = 0; i < 200; ++i) {
        if (!ShellOutput("ls -a " + Quoted(folder) + " | grep cartix-tmp").empty()) {
            usleep(300000);
            return true;
        }
        usleep(10000);
    }
    return false;
}

int Finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where a kill cannot see it: the moved file goes only after the new
// archive is synced, renamed into place and the folder synced.
TEST_F(Archivers, PkzipMoveDeletesTheFileOnlyOnceTheArchiveIsDurable) {
    if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
    Tree.Write('C', "GAMES/A.SAV", "the save");
    ASSERT_EQ(Finish(StartTraced(Games, "fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat", 0,
                                 {"pkzip", "-m", "X.ZIP", "A.SAV"})),
              0);
    std::vector<std::string> calls;
    std::istringstream log(Tree.Read('C', "GAMES/strace.log"));
    for (std::string line; std::getline(log, line);) {
        // "PID  call(arguments) = result"
        std::size_t from = line.find_first_not_of(' ', line.find(' '));
        std::string call = line.substr(from, line.find('(') - from);
        if (call == "fdatasync") call = "fsync";
        if (call.rfind("rename", 0) == 0) call = "rename";
        if (call.rfind("unlink", 0) == 0) call = line.find("A.SAV") != std::string::npos ? "unlink A.SAV" : "unlink";
        calls.push_back(call);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync", "rename", "fsync", "unlink A.SAV"}))
        << Tree.Read('C', "GAMES/strace.log");
    EXPECT_EQ(ZipMember(At("X.ZIP"), "A.SAV"), "the save");
}

// A file written to while it is being added is newer than what was stored:
// -m keeps it and says so with status 1.
TEST_F(Archivers, PkzipMoveKeepsAFileThatChangedWhileItWasAdded) {
    if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
    Tree.Write('C', "GAMES/A.SAV", "the save");
    pid_t pid = StartTraced(Games, "rename,renameat,renameat2", 2000000, {"pkzip", "-m", "X.ZIP", "A.SAV"});
    // The new archive's temporary sibling appears; the rename waits.
    EXPECT_TRUE(AwaitTemporary(Games));
    ShellOutput("echo ' and more' >> " + Quoted(At("A.SAV")));
    EXPECT_EQ(Finish(pid), 1);
    EXPECT_EQ(Tree.Read('C', "GAMES/A.SAV"), "the save and more\n");
    EXPECT_EQ(ZipMember(At("X.ZIP"), "A.SAV"), "the save");
}

// Options and odd file arguments: each compression option gives its level
// (as Info-ZIP's zipinfo reads it back), an unknown one is refused, the
// archive is never added to itself, and two files whose names differ only
// in case are one member.
TEST_F(Archivers, PkzipOptionsAndOddArguments) {
    Tree.Write('C', "GAMES/A.TXT", std::string(5000, 'a') + "text");
    for (auto [option, method] : {std::pair{"-ex", "defX"}, {"-en", "defN"}, {"-es", "defF"}, {"-e0", "stor"}}) {
        ASSERT_EQ(Tool(Tree, "pkzip", {option, "L.ZIP", "A.TXT"}, Games).ExitCode, 0) << option;
        EXPECT_NE(ShellOutput("zipinfo " + Quoted(At("L.ZIP")) + " A.TXT").find(method), std::string::npos) << option;
        fs::remove(At("L.ZIP"));
    }
    ASSERT_EQ(Tool(Tree, "pkzip", {"L.ZIP", "A.TXT"}, Games).ExitCode, 0);
    RunResult unknown = Tool(Tree, "pkzip", {"-eq", "Q.ZIP", "A.TXT"}, Games);
    EXPECT_EQ(unknown.ExitCode, 16);
    RunResult itself = Tool(Tree, "pkzip", {"L.ZIP", "L.ZIP"}, Games);
    EXPECT_EQ(itself.ExitCode, 12) << itself.Stdout;
    EXPECT_EQ(ZipMembers(At("L.ZIP")), std::vector<std::string>{"A.TXT"});
    Tree.Write('C', "GAMES/a.txt", "other");
    RunResult twice = Tool(Tree, "pkzip", {"C.ZIP", "A.TXT", "a.txt"}, Games, false);
    EXPECT_EQ(twice.ExitCode, 0) << twice.Stdout;
    EXPECT_EQ(ZipMembers(At("C.ZIP")), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(Tree.List('C', "GAMES"), (std::vector<std::string>{"A.TXT", "C.ZIP", "L.ZIP", "a.txt"}));
}

// A read-only file can be stored, not deleted: -m keeps it with status 1.
TEST_F(Archivers, PkzipMoveKeepsAReadOnlyFile) {
    Tree.Write('C', "GAMES/A.SAV", "the save");
    chmod(At("A.SAV").c_str(), 0444);
    for (bool dosView : {true, false}) {
        RunResult r = Tool(Tree, "pkzip", {"-m", "X.ZIP", "A.SAV"}, Games, dosView);
        EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
        EXPECT_EQ(Tree.Read('C', "GAMES/A.SAV"), "the save");
        EXPECT_EQ(ZipMember(At("X.ZIP"), "A.SAV"), "the save");
    }
}

// The run counts on it: a save that appears while PKUNZIP takes the
// archive's older copy out (a packing that failed) is the one kept.
TEST_F(Archivers, PkunzipNeverReplacesAFileThatAppearsWhileItExtracts) {
    if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
    Tree.Write('C', "GAMES/GAME.SAV", "old save");
    ASSERT_EQ(Tool(Tree, "pkzip", {"-m", "GAME.ZIP", "GAME.SAV"}, Games).ExitCode, 0);
    pid_t pid = StartTraced(Games, "rename,renameat,renameat2", 2000000, {"pkunzip", "GAME.ZIP"});
    EXPECT_TRUE(AwaitTemporary(Games));
    Tree.Write('C', "GAMES/GAME.SAV", "newer save");
    EXPECT_EQ(Finish(pid), 1);
    EXPECT_EQ(Tree.Read('C', "GAMES/GAME.SAV"), "newer save");
}

// A member stored as a link (Info-ZIP's -y) is no plain file: refused.
TEST_F(Archivers, PkunzipRefusesLinkMembers) {
    fs::create_symlink("/etc/passwd", At("LINK"));
    ZipFilesIn(Games, "LINKS.ZIP", {"LINK"}, "-y");
    fs::remove(At("LINK"));
    for (bool dosView : {true, false}) {
        RunResult r = Tool(Tree, "pkunzip", {"LINKS.ZIP"}, Games, dosView);
        EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
        EXPECT_NE(r.Stdout.find("Refusing: LINK (is no plain file)"), std::string::npos) << r.Stdout;
        EXPECT_EQ(Tree.List('C', "GAMES"), std::vector<std::string>{"LINKS.ZIP"});
    }
}

TEST(ArchiverUsage, HelpAndUnknownOptions) {
    DriveTree tree;
    tree.AddDrive('C');
    for (const char* program : {"pkzip", "pkunzip"}) {
        SCOPED_TRACE(program);
        RunResult help = Tool(tree, program, {"--help"}, tree.Host('C'));
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_NE(help.Stdout.find("Usage"), std::string::npos);
        EXPECT_NE(help.Stdout.find("Exit status"), std::string::npos);
        RunResult bad = Tool(tree, program, {"-z", "X.ZIP", "X.GB"}, tree.Host('C'));
        EXPECT_EQ(bad.ExitCode, 16);
        EXPECT_NE(bad.Stderr.find("Usage"), std::string::npos);
        EXPECT_EQ(tree.List('C'), std::vector<std::string>{});
    }
}

// The DOS view refuses to create and erase in a folder without the owner's
// write bit, for root too; the tools it starts keep to the same rule.
TEST_F(Archivers, ToolsKeepTheDosViewsReadOnlyFolders) {
    Tree.MakeDir('C', "GAMES/LOCKED");
    Tree.Write('C', "GAMES/LOCKED/GAME.ZIP", CraftZip({{"GAME.GB", "image"}}));
    Tree.Write('C', "GAMES/LOCKED/GAME.SAV", "save");
    std::string locked = At("LOCKED");
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::vector<std::string> before = TreeListing(Tree.Root);
    std::string archive = Tree.Read('C', "GAMES/LOCKED/GAME.ZIP");

    RunResult r = Tool(Tree, "pkunzip", {"GAME.ZIP"}, locked);
    EXPECT_EQ(r.ExitCode, 50) << r.Stdout << r.Stderr;
    EXPECT_NE(r.Stderr.find("read-only"), std::string::npos) << r.Stderr;
    r = Tool(Tree, "pkzip", {"-mex", "GAME.ZIP", "GAME.SAV"}, locked);
    EXPECT_EQ(r.ExitCode, 15) << r.Stdout << r.Stderr;
    // The archive elsewhere, the file to move in the locked folder: stored, kept.
    r = Tool(Tree, "pkzip", {"-m", "..\\NEW.ZIP", "GAME.SAV"}, locked);
    EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    EXPECT_NE(r.Stdout.find("it is kept"), std::string::npos) << r.Stdout;
    EXPECT_EQ(ZipMember(At("NEW.ZIP"), "GAME.SAV"), "save");
    fs::remove(At("NEW.ZIP"));
    EXPECT_EQ(TreeListing(Tree.Root), before);
    EXPECT_EQ(Tree.Read('C', "GAMES/LOCKED/GAME.ZIP"), archive);
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
}

// A file linked in from outside the drive shows as read-only in the DOS
// view: pkzip -m stores it and keeps it.
TEST_F(Archivers, PkzipMoveKeepsAFileTheDosViewShowsReadOnly) {
    std::string outside = Tree.Root + "/outside.sav";
    WriteHostFile(outside, "linked save");
    fs::create_symlink(outside, At("GAME.SAV"));
    RunResult r = Tool(Tree, "pkzip", {"-mex", "GAME.ZIP", "GAME.SAV"}, Games);
    EXPECT_EQ(r.ExitCode, 1) << r.Stdout << r.Stderr;
    EXPECT_NE(r.Stdout.find("GAME.SAV is read-only; it is kept"), std::string::npos) << r.Stdout;
    EXPECT_TRUE(fs::is_symlink(At("GAME.SAV")));
    EXPECT_EQ(ReadHostFile(outside), "linked save");
    EXPECT_EQ(ZipMember(At("GAME.ZIP"), "GAME.SAV"), "linked save");
}

// What a killed run leaves is removed when the next run in that folder
// wants its name, unless a running tool still holds it.
TEST_F(Archivers, StaleTemporariesAreRemovedHeldOnesKept) {
    for (const char* program : {"pkzip", "pkunzip"}) {
        SCOPED_TRACE(program);
        fs::remove_all(Games);
        Tree.MakeDir('C', "GAMES");
        Tree.Write('C', "GAMES/A.ZIP", CraftZip({{"A.GB", "image"}}));
        Tree.Write('C', "GAMES/A.SAV", "save");
        // The held slot comes first, so the run passes it before it meets
        // the leftover in the next one.
        Tree.Write('C', "GAMES/.cartix-tmp.1", "left by a killed run");
        // flock(1) holds the same kind of lock a running tool holds, and
        // says so with a file of its own once it has it. It and its sleep
        // form a group of their own, killed together: a sleep left behind
        // would keep the test's output open for its 30 seconds.
        const std::string held = Tree.Root + "/held";
        fs::remove(held);
        pid_t holder = fork();
        if (holder == 0) {
            setpgid(0, 0);
            execlp("flock", "flock", At(".cartix-tmp.0").c_str(), "sh", "-c", "touch \"$0\"; exec sleep 30",
                   held.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(holder, holder);
        for (int i = 0; i < 1000 && !fs::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!fs::exists(held)) kill(-holder, SIGKILL);
        ASSERT_TRUE(fs::exists(held));
        RunResult r = std::string(program) == "pkzip" ? Tool(Tree, program, {"A.ZIP", "A.SAV"}, Games)
                                                      : Tool(Tree, program, {"A.ZIP"}, Games);
        EXPECT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(HiddenFiles(Games), std::vector<std::string>{".cartix-tmp.0"});
        kill(-holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }

    // A real kill in the middle of writing, then an ordinary run.
    fs::remove_all(Games);
    Tree.MakeDir('C', "GAMES");
    Tree.Write('C', "GAMES/BIG.GB", CartBytes(8 << 20, 3));
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(Games.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(126);
        unsetenv("CARTIX_DRIVES");
        std::string program = BuiltProgram("pkzip");
        execl(program.c_str(), program.c_str(), "-ex", "BIG.ZIP", "BIG.GB", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 400 && HiddenFiles(Games).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    bool leftOne = !HiddenFiles(Games).empty();
    Tree.Write('C', "GAMES/X.SAV", "x");
    EXPECT_EQ(Tool(Tree, "pkzip", {"X.ZIP", "X.SAV"}, Games).ExitCode, 0);
    EXPECT_EQ(HiddenFiles(Games), std::vector<std::string>{});
    std::printf("the kill left a temporary: %s\n", leftOne ? "yes" : "no (finished or not yet begun)");
}

// Members above the size inflated in one piece stream through fixed
// buffers, stored or deflated.
TEST_F(Archivers, PkunzipStreamsLargeMembers) {
    std::string image = CartBytes(9 << 20, 9);
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        fs::remove_all(Games);
        Tree.MakeDir('C', "GAMES/OUT");
        Tree.Write('C', "GAMES/A.GB", image);
        ASSERT_NO_FATAL_FAILURE(ZipFilesIn(Games, "A.ZIP", {"A.GB"}, std::string(level) + " -m"));
        RunResult r = Tool(Tree, "pkunzip", {"..\\A.ZIP"}, At("OUT"));
        ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(Tree.Read('C', "GAMES/OUT/A.GB"), image);
    }
}

// A member whose data inflates past the size its headers declare is
// damaged, even where the CRC-32 of the declared bytes matches.
TEST_F(Archivers, MemberInflatingPastItsSizeIsDamaged) {
    for (std::size_t size : {std::size_t(40000), std::size_t(9 << 20)}) {  // inflated whole, and streamed
        SCOPED_TRACE(size);
        fs::remove_all(Games);
        Tree.MakeDir('C', "GAMES");
        std::string image = CartBytes(size, 4);
        Tree.Write('C', "GAMES/A.GB", image);
        ASSERT_NO_FATAL_FAILURE(ZipFilesIn(Games, "A.ZIP", {"A.GB"}, "-9 -m"));
        std::string zip = Tree.Read('C', "GAMES/A.ZIP");
        unsigned shorter = static_cast<unsigned>(size - 1000);
        for (Header h : {Header::Local, Header::Central}) {
            Patch(zip, h, Field::Size, shorter);
            Patch(zip, h, Field::Crc, Crc32(image.substr(0, shorter)));
        }
        Tree.Write('C', "GAMES/A.ZIP", zip);
        RunResult r = Tool(Tree, "pkunzip", {"A.ZIP"}, Games);
        EXPECT_EQ(r.ExitCode, 3) << r.Stdout << r.Stderr;
        EXPECT_NE(r.Stderr.find("past its declared size"), std::string::npos) << r.Stderr;
        EXPECT_EQ(Tree.List('C', "GAMES"), std::vector<std::string>{"A.ZIP"});
        EXPECT_EQ(HiddenFiles(Games), std::vector<std::string>{});
    }
}

// An archive from Info-ZIP zip: a cart image and a save, with zip's extra
// fields, in host folder `folder`.
std::string InfoZipArchive(const std::string& folder, const std::string& image) {
    WriteHostFile(folder + "/A.GB", image);
    WriteHostFile(folder + "/A.SAV", "the only copy of a save");
    ZipFilesIn(folder, "A.ZIP", {"A.GB", "A.SAV"}, "-9 -m");
    return ReadHostFile(folder + "/A.ZIP");
}

// A rewrite takes a member's values from the archive's directory; where they
// disagree with its local header, the rewritten member would be damaged.
// pkzip changes nothing then, and says the archive is damaged.
TEST_F(Archivers, PkzipRefusesAnInconsistentArchiveUnchanged) {
    std::string sound = InfoZipArchive(Games, CartBytes(40000, 5));
    struct Case {
        const char* name;
        Field field;
        unsigned value;
    } cases[] = {
        {"central CRC", Field::Crc, 0x12345678},
        {"central method", Field::Method, 0},
        {"central compressed size", Field::CompressedSize, 100},
        {"central size", Field::Size, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zip = sound;
        Patch(zip, Header::Central, c.field, c.value);
        Tree.Write('C', "GAMES/A.ZIP", zip);
        Tree.Write('C', "GAMES/NEW.SAV", "new save");
        RunResult r = Tool(Tree, "pkzip", {"-mex", "A.ZIP", "NEW.SAV"}, Games);
        EXPECT_EQ(r.ExitCode, 2) << r.Stdout << r.Stderr;
        EXPECT_NE(r.Stderr.find("is damaged"), std::string::npos) << r.Stderr;
        EXPECT_EQ(r.Stdout.find("Adding"), std::string::npos) << r.Stdout;
        EXPECT_EQ(Tree.Read('C', "GAMES/A.ZIP"), zip);
        EXPECT_EQ(Tree.Read('C', "GAMES/NEW.SAV"), "new save");
        EXPECT_EQ(HiddenFiles(Games), std::vector<std::string>{});
    }
}

// Damage that shows only while the archive is copied: status 2 and a message
// that names it, never a write error.
TEST_F(Archivers, PkzipCallsADamagedArchiveDamaged) {
    std::string zip = InfoZipArchive(Games, CartBytes(40000, 6));
    std::string truncated = zip.substr(0, 20000) + zip.substr(zip.find("PK\x01\x02"));  // data cut out
    std::string beyond = zip;
    Patch(beyond, Header::Central, Field::Offset, 200000);
    for (const std::string& bytes : {truncated, beyond, std::string("PK\x03\x04 not really")}) {
        Tree.Write('C', "GAMES/A.ZIP", bytes);
        Tree.Write('C', "GAMES/NEW.SAV", "new save");
        RunResult r = Tool(Tree, "pkzip", {"-mex", "A.ZIP", "NEW.SAV"}, Games);
        EXPECT_EQ(r.ExitCode, 2) << r.Stdout << r.Stderr;
        EXPECT_EQ(r.Stderr.find("Success"), std::string::npos) << r.Stderr;
        EXPECT_EQ(Tree.Read('C', "GAMES/A.ZIP"), bytes);
        EXPECT_TRUE(Tree.Exists('C', "GAMES/NEW.SAV"));
    }
}

// What pkzip does not change it keeps: the other members' bytes, names as
// stored (code page 437 too), dates and extra fields.
TEST_F(Archivers, PkzipKeepsTheOtherMembersAsTheyWere) {
    std::string image = CartBytes(40000, 7);
    InfoZipArchive(Games, image);
    auto described = [&] {  // zipinfo's account of the member, its place aside
        return ShellOutput("zipinfo -v " + Quoted(At("A.ZIP")) +
                           " A.GB | sed -n '/^Central directory entry/,$p' | grep -v -i offset");
    };
    std::string before = described();
    Tree.Write('C', "GAMES/NEW.SAV", "new");
    ASSERT_EQ(Tool(Tree, "pkzip", {"-mex", "A.ZIP", "NEW.SAV"}, Games).ExitCode, 0);
    EXPECT_EQ(described(), before);
    EXPECT_EQ(Shell("unzip -tqq " + Quoted(At("A.ZIP"))), 0);
    EXPECT_EQ(ZipMember(At("A.ZIP"), "A.GB"), image);

    std::string dosName = "\x82T\x8A.GB";  // code page 437, no valid UTF-8
    Tree.Write('C', "GAMES/OLD.ZIP", CraftZip({{dosName, "old"}}));
    Tree.Write('C', "GAMES/NEW.SAV", "new");
    ASSERT_EQ(Tool(Tree, "pkzip", {"OLD.ZIP", "NEW.SAV"}, Games).ExitCode, 0);
    EXPECT_NE(Tree.Read('C', "GAMES/OLD.ZIP").find(dosName), std::string::npos);
}

// As a host tool pkunzip keeps a name that is well-formed UTF-8, to its last
// character, and reads any other as code page 437, as DOS archivers stored it
// (an overlong form is no UTF-8).
TEST_F(Archivers, PkunzipReadsNamesAsUtf8OnlyWhenWellFormed) {
    Tree.Write('C', "GAMES/N.ZIP", CraftZip({{"caf\xC3\xA9", "a"}, {"x\xC0\xAF", "b"}, {"\x82T\x8A", "c"}}));
    RunResult r = Tool(Tree, "pkunzip", {"N.ZIP"}, Games, false);
    EXPECT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(ReadHostFile(At("caf\xC3\xA9")), "a");
    EXPECT_EQ(ReadHostFile(At("x\u2514\u00BB")), "b");  // 0xC0 0xAF in code page 437
    EXPECT_EQ(ReadHostFile(At("\u00E9T\u00E8")), "c");
}

// Member by member, pkunzip gives Info-ZIP's verdict: what unzip reads
// correctly is extracted, what it calls damaged is not written at all.
TEST_F(Archivers, PkunzipGivesInfoZipsVerdicts) {
    std::string image = CartBytes(40000, 8);
    std::string zip = InfoZipArchive(Games, image);
    std::string fifo;  // zip -FI reads the data from a named pipe, and records the pipe's mode
    {
        Tree.MakeDir('C', "GAMES/PIPE");
        std::string dir = At("PIPE");
        WriteHostFile(dir + "/data", image);
        ASSERT_EQ(Shell("cd " + Quoted(dir) + " && mkfifo A.GB && (cat data > A.GB &) && zip -q -FI A.ZIP A.GB"), 0);
        fifo = ReadHostFile(dir + "/A.ZIP");
        fs::remove_all(dir);
    }
    // Zip64 sizes (zip -fz) and data descriptors (zip writing to a pipe).
    Tree.MakeDir('C', "GAMES/MADE");
    WriteHostFile(At("MADE/A.GB"), image);
    ASSERT_EQ(Shell("cd " + Quoted(At("MADE")) + " && zip -q -fz Z64.ZIP A.GB && zip -q - A.GB > PIPED.ZIP"), 0);
    std::string zip64 = ReadHostFile(At("MADE/Z64.ZIP")), piped = ReadHostFile(At("MADE/PIPED.ZIP"));
    fs::remove_all(At("MADE"));
    std::string localSignature = zip, localCrc = zip;
    Patch(localSignature, Header::Local, Field::Signature, 0x58585858);
    Patch(localCrc, Header::Local, Field::Crc, 0x12345678);
    struct Case {
        const char* name;
        std::string bytes;
        bool extracted;  // A.GB, whole
        int status;
    } cases[] = {
        {"sound", zip, true, 0},
        {"from a pipe", fifo, true, 0},
        {"junk in front", std::string(777, 'J') + zip, true, 0},
        {"Zip64 sizes", zip64, true, 0},
        {"data descriptors", piped, true, 0},
        {"local header without signature", localSignature, false, 3},
        {"local CRC wrong", localCrc, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree.MakeDir('C', "GAMES/OUT");
        std::string out = At("OUT");
        WriteHostFile(out + "/../X.ZIP", c.bytes);
        bool unzipRead = Shell("cd " + Quoted(out) + " && unzip -qq ../X.ZIP A.GB >/dev/null 2>&1") <= 1 &&
            fs::exists(out + "/A.GB") && ReadHostFile(out + "/A.GB") == image;
        EXPECT_EQ(unzipRead, c.extracted);
        fs::remove_all(out);
        Tree.MakeDir('C', "GAMES/OUT");
        RunResult r = Tool(Tree, "pkunzip", {"..\\X.ZIP", "A.GB"}, out);
        EXPECT_EQ(r.ExitCode, c.status) << r.Stdout << r.Stderr;
        if (c.extracted) EXPECT_EQ(ReadHostFile(out + "/A.GB"), image);
        else EXPECT_EQ(TreeListing(out), std::vector<std::string>{});
        fs::remove_all(out);
    }
}

// Archives from other tools often name their members in lower case: a file
// replaces the member whose name is its own as DOS compares names, so the
// archive holds one save, the new one, even where it held two.
TEST_F(Archivers, PkzipReplacesTheMemberOfItsNameInAnyCase) {
    std::string image = CartBytes(40000, 10);
    struct Case {
        const char* name;
        std::string archive;
    } cases[] = {
        {"Info-ZIP's, in lower case", ""},
        {"two saves of one name", CraftZip({{"tetris.gb", image}, {"tetris.sav", "old"}, {"Tetris.Sav", "older"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Games);
        Tree.MakeDir('C', "GAMES");
        if (c.archive.empty()) MakeZip(At("tetris.zip"), {{"tetris.gb", image}, {"tetris.sav", "old save"}});
        else Tree.Write('C', "GAMES/tetris.zip", c.archive);
        Tree.Write('C', "GAMES/TETRIS.GB", image);
        Tree.Write('C', "GAMES/TETRIS.SAV", "new save");
        RunResult r = Tool(Tree, "pkzip", {"-mex", "TETRIS.ZIP", "TETRIS.GB", "TETRIS.SAV"}, Games);
        ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(Tree.List('C', "GAMES"), std::vector<std::string>{"tetris.zip"});
        EXPECT_EQ(ZipMembers(At("tetris.zip")), (std::vector<std::string>{"TETRIS.GB", "TETRIS.SAV"}));
        EXPECT_EQ(ZipMember(At("tetris.zip"), "TETRIS.SAV"), "new save");
        EXPECT_EQ(ZipMember(At("tetris.zip"), "TETRIS.GB"), image);
    }
}

// Archives in the forms other tools write them (data descriptors after the
// data, Zip64 sizes, bytes in front, a comment) take a new member and keep
// their own, readable; the new member has the file's date.
TEST_F(Archivers, PkzipAddsToArchivesOfEveryForm) {
    std::string image = CartBytes(40000, 11);
    Tree.Write('C', "GAMES/A.GB", image);
    std::string dir = Quoted(Games);
    ASSERT_EQ(
        Shell("cd " + dir + " && zip -q - A.GB | cat > PIPED.ZIP && zip -q -fz Z64.ZIP A.GB && zip -q C.ZIP A.GB" +
              " && echo 'a comment' | zip -q -z C.ZIP && { head -c 777 /dev/zero; cat C.ZIP; } > FRONT.ZIP"),
        0);
    for (const char* archive : {"PIPED.ZIP", "Z64.ZIP", "C.ZIP", "FRONT.ZIP"}) {
        SCOPED_TRACE(archive);
        Tree.Write('C', "GAMES/NEW.SAV", "new save");
        ASSERT_EQ(Shell("touch -d '2001-02-03 04:05:06' " + Quoted(At("NEW.SAV"))), 0);
        RunResult r = Tool(Tree, "pkzip", {"-mex", archive, "NEW.SAV"}, Games);
        ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(Shell("unzip -tqq " + Quoted(At(archive))), 0);
        EXPECT_EQ(ZipMember(At(archive), "A.GB"), image);
        EXPECT_EQ(ZipMember(At(archive), "NEW.SAV"), "new save");
        EXPECT_NE(ShellOutput("zipinfo -T " + Quoted(At(archive)) + " NEW.SAV").find("20010203.040506"),
                  std::string::npos);
    }
    EXPECT_EQ(ShellOutput("unzip -z " + Quoted(At("C.ZIP")) + " | tail -n 1"), "a comment\n");
}

// Files past the sizes of carts stream through fixed buffers, deflated or
// stored.
TEST_F(Archivers, PkzipStreamsLargeFiles) {
    std::string image = CartBytes(9 << 20, 12);
    for (const char* level : {"-ex", "-e0"}) {
        SCOPED_TRACE(level);
        Tree.Write('C', "GAMES/BIG.GB", image);
        RunResult r = Tool(Tree, "pkzip", {level, "BIG.ZIP", "BIG.GB"}, Games);
        ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
        EXPECT_EQ(Shell("unzip -tqq " + Quoted(At("BIG.ZIP"))), 0);
        EXPECT_EQ(ZipMember(At("BIG.ZIP"), "BIG.GB"), image);
        fs::remove(At("BIG.ZIP"));
    }
}
