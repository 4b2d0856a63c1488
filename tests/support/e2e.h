// End-to-end test support: a temporary drive tree, running a built program
// with the headless console and a key script, and reading its screen dumps.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Where the built programs are (cartix, pkzip, pkunzip, command,
// emulator-double, cartgen).
std::string BuiltProgram(const std::string& name);

// A temporary folder holding one host folder per drive letter; removed when
// the object goes.
struct DriveTree {
    std::string Root;
    std::map<char, bool> Drives;  // letter -> CD-ROM
    DriveTree();
    ~DriveTree();
    DriveTree(const DriveTree&) = delete;
    DriveTree& operator=(const DriveTree&) = delete;

    // Adds drive `letter` (host folder Root/letter) and returns its folder.
    std::string AddDrive(char letter, bool cdrom = false);
    // The host path of `relative` ("UTIL/PKZIP.EXE") on a drive.
    std::string Host(char letter, const std::string& relative = "") const;
    // CARTIX_DRIVES for the drives added.
    std::string Mapping() const;
    // Files on a drive, creating folders on the way.
    void Write(char letter, const std::string& relative, const std::string& bytes) const;
    std::string Read(char letter, const std::string& relative) const;
    bool Exists(char letter, const std::string& relative) const;
    void MakeDir(char letter, const std::string& relative) const;
    // Links a built tool into the tree ("UTIL/PKZIP.EXE" -> pkzip).
    void InstallTool(char letter, const std::string& relative, const std::string& program) const;
    // C: with UTIL\PKZIP.EXE, UTIL\PKUNZIP.EXE, UTIL\VGB-DOS.EXE (the emulator
    // double) and COMMAND.COM, as the default configuration expects.
    void InstallStandardTools() const;
    // Sorted names in a folder of a drive.
    std::vector<std::string> List(char letter, const std::string& relative = "") const;
};

struct ScreenDump {
    std::vector<std::string> Rows;  // 25 rows of 80 glyphs (UTF-8)
    std::vector<std::string> Attributes;  // 25 rows of 160 hex digits
    int CursorX = 0, CursorY = 0;
    std::string Window, Colours, Mouse;
    int Beeps = 0;
    std::string Heading;  // "=== key N TOKEN" in a log
    bool Valid() const { return Rows.size() == 25; }
    // 1-based row as UTF-8 text, and the attribute byte of a 1-based cell.
    std::string Row(int row) const;
    std::uint8_t Attr(int column, int row) const;
    // The glyphs of a row from column `from` (1-based), `count` cells.
    std::string Cells(int row, int from, int count) const;
    std::string Text() const;  // all rows joined with newlines
};

ScreenDump ParseDump(const std::string& text);
std::vector<ScreenDump> ParseDumpLog(const std::string& text);

struct RunResult {
    int ExitCode = -1;
    std::string Stdout, Stderr;
    ScreenDump Screen;
    std::vector<ScreenDump> Log;
};

struct RunOptions {
    std::vector<std::string> Args;
    std::string Keys;  // CARTIX_KEYS
    std::map<std::string, std::string> Env;  // extra variables (set, or removed when empty)
    std::string HostCwd;  // host working directory; the tree's C: root by default
    bool ScreenLog = false;  // collect CARTIX_SCREEN_LOG
    int TimeoutSeconds = 60;
};

// `text` written `times` times over, as a key script types a key again and again.
std::string Repeated(const std::string& text, int times);

// Whether any dump of the run's log, or its final screen, shows `text`.
bool ShownAnywhere(const RunResult& run, const std::string& text);
// Whether a row of any dump of the run's log reads `text` (trailing blanks ignored).
bool LoggedRowReads(const RunResult& run, const std::string& text);

// Runs `program` headless on the tree (CARTIX_DRIVES set from it).
RunResult RunHeadless(const DriveTree& tree, const std::string& program, const RunOptions& options);
inline RunResult RunCartix(const DriveTree& tree, const RunOptions& options) {
    return RunHeadless(tree, BuiltProgram("cartix"), options);
}

// A child's environment as execve takes it: the host's variables without
// those named in `drop`, then `set` put in (one set to "" is left out).
std::vector<std::string> ChildEnvironmentLines(const std::vector<std::string>& drop,
                                               const std::map<std::string, std::string>& set);
// Pointers to `lines` ending in a null pointer, for execve's argv and envp.
std::vector<char*> ExecPointers(std::vector<std::string>& lines);

// Runs `program` with `arguments` on a pseudo-terminal of `columns` x `rows`,
// as a user runs it in a terminal window, in the host folder `folder` (this
// process's when empty) with the environment lines `env`; its exit status and
// what it wrote (carriage returns dropped). One still there after 30 s of
// silence is killed.
RunResult RunOnPseudoTerminal(const std::string& program, const std::vector<std::string>& arguments, int columns,
                              int rows, std::vector<std::string> env, const std::string& folder = "");

// Reads and writes whole host files.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);
// An executable "#!/bin/sh" script holding `body`.
void WriteScript(const std::string& path, const std::string& body);
// What a host shell command writes on standard output.
std::string ShellOutput(const std::string& command);
// `s` in single quotes, for a host shell command line.
std::string Quoted(const std::string& s);
// strace is there and may trace (a container can refuse ptrace).
bool StraceWorks();

// The settings of a test's cartix.cfg, and the file's 1032 bytes.
struct TestConfig {
    bool SoundOn = false;
    int VerboseLevel = 0, VideoMode = 1, StereoType = 0, Volume = 0;
    std::string EmulatorPath = "C:\\UTIL\\VGB-DOS.EXE";
    std::string PkunzipPath = "C:\\UTIL\\PKUNZIP.EXE";
    std::string PkzipPath = "C:\\UTIL\\PKZIP.EXE";
};
std::string ConfigFileBytes(const TestConfig& config = TestConfig());

// The usual tree: drives C: and D:, the shipped tools in C:\UTIL and
// C:\COMMAND.COM, `config` as C:\cartix.cfg and an empty D:\GAMEBOY\GAMES,
// whose host path it returns.
std::string LayOutGamesTree(DriveTree& tree, const std::string& config = ConfigFileBytes());

// Info-ZIP zip and unzip behind the command lines PKZIP and PKUNZIP get,
// installed as C:\UTIL\PKZIP.EXE and C:\UTIL\PKUNZIP.EXE.
void InstallInfoZipArchivers(const DriveTree& tree);
// Shell lines for a script that stands in for PKUNZIP: an archive named by
// its full DOS path ("D:\GAMES\X.ZIP", as the catalogue build names it) in
// "$1" becomes its host path, found through CARTIX_DRIVES.
extern const char* const HostArchiveArgument;

// Host processes: whether `pid` is running (a zombie is not), and the
// running children of `parent`, read from /proc.
bool ProcessAlive(pid_t pid);
std::vector<pid_t> ChildrenOf(pid_t parent);

// Polls `test` every 20 ms until it holds, at most `seconds`.
template <typename Test>
bool WaitFor(Test test, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!test()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
