// End-to-end test support.
#include "support/e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

// Gives end-to-end tests a temporary tree of DOS drives, runs programs on it and turns what they
// leave behind into results to check. DriveTree keeps one folder per drive letter under a single
// root, and drives must be added before a run, since RunHeadless passes the mapping in the child's
// environment. The child writes its screens to files there, which ParseDump and ParseDumpLog read
// back once it has ended. RunOnPseudoTerminal gives the child a terminal instead and collects its
// raw output. Both prepare their argument and environment arrays before forking.
std::string BuiltProgram(const std::string& name) { return std::string(CARTIX_BINARY_DIR) + "/bin/" + name; }

// A file that cannot be opened reads as empty. RunHeadless relies on this when a program left no
// screen, and ProcessAlive when the process is gone.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteHostFile(path, "#!/bin/sh\n" + body);
    // The stream creates the file without execute permission, so the mode, 0755, is set once it
    // exists.
    fs::permissions(path,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
}

// The command's exit status is dropped, so a caller sees failure only in the output; StraceWorks
// has the shell echo a word on success for that reason.
std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        // With an item size of 1, fread counts bytes, so the last, shorter block is kept whole and
        // NUL bytes pass through.
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Inside single quotes the shell gives no character a meaning except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Tracing a real command shows that strace may trace here, not merely that it is installed.
bool StraceWorks() { return ShellOutput("strace -qq -o /dev/null true 2>/dev/null && echo yes") == "yes\n"; }

// The record has a fixed size of 1032 bytes; bytes not set below stay zero. Volume is stored low
// byte first, so 0x0102 gives 02 01.
std::string ConfigFileBytes(const TestConfig& config) {
    std::string b(1032, '\0');
    b[0] = config.SoundOn ? 1 : 0;
    b[1] = static_cast<char>(config.VerboseLevel);
    b[2] = static_cast<char>(config.VideoMode);
    b[259] = static_cast<char>(config.StereoType);
    b[260] = static_cast<char>(config.Volume & 0xFF);
    b[261] = static_cast<char>((config.Volume >> 8) & 0xFF);
    // A path is a length byte followed by its characters, in a field of 256 bytes (264 to 519, 520
    // to 775, 776 to 1031), so it may be at most 255 bytes long. Replacing as many bytes as are
    // put in keeps the later offsets in place.
    auto put = [&](int at, const std::string& s) {
        b[at] = static_cast<char>(s.size());
        b.replace(at + 1, s.size(), s);
    };
    put(264, config.EmulatorPath);
    put(520, config.PkunzipPath);
    put(776, config.PkzipPath);
    return b;
}

std::string LayOutGamesTree(DriveTree& tree, const std::string& config) {
    tree.AddDrive('C');
    tree.AddDrive('D');
    tree.InstallStandardTools();
    tree.Write('C', "cartix.cfg", config);
    tree.MakeDir('D', "GAMEBOY/GAMES");
    return tree.Host('D', "GAMEBOY/GAMES");
}

std::string Repeated(const std::string& text, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += text;
    return s;
}

// The log is filled only when the run asked for it, so the final screen is searched too. Text()
// ends each row with a newline, so a text that wraps over two rows is not found.
bool ShownAnywhere(const RunResult& run, const std::string& text) {
    for (const ScreenDump& dump : run.Log)
        if (dump.Text().find(text) != std::string::npos) return true;
    return run.Screen.Text().find(text) != std::string::npos;
}

// The whole row must match, leading blanks included. Trailing blanks are stripped from the row
// only, so `text` must not end in one, and an empty `text` matches a blank row.
bool LoggedRowReads(const RunResult& run, const std::string& text) {
    for (const ScreenDump& dump : run.Log)
        for (int row = 1; row <= 25; ++row) {
            std::string r = dump.Row(row);
            while (!r.empty() && r.back() == ' ') r.pop_back();
            if (r == text) return true;
        }
    return false;
}

// Turns a DOS path in the first argument into a host path. With CARTIX_DRIVES at
// "C=/t/C;D=/t/D,cdrom", D:\GAMES\A.ZIP picks the D entry, loses the ",cdrom" and becomes
// /t/D/GAMES/A.ZIP; an argument of another form is left alone.
const char* const HostArchiveArgument = R"(case $1 in
?:\\*)
  root=$(printf '%s\n' "$CARTIX_DRIVES" | tr ';' '\n' | grep -i "^${1%%:*}=" | cut -d= -f2- | cut -d, -f1)
  archive=$root$(printf '%s' "${1#??}" | tr '\\' /)
  shift
  set -- "$archive" "$@"
esac
)";

// The PKZIP loop appends each name it finds behind the original arguments, then shifts the $n
// originals away, which keeps names with spaces whole. With no names left it exits with 12 and
// never starts zip.
void InstallInfoZipArchivers(const DriveTree& tree) {
    // DOS finds names in any case, so the PKZIP wrapper looks each file up
    // the same way; a name that is not there is left out, as PKZIP does.
    WriteScript(tree.Host('C', "UTIL/PKZIP.EXE"), R"([ "$1" = -mex ] && shift
archive=$1; shift
n=$#
for f; do
  [ -e "$f" ] || f=$(ls | grep -ix -- "$f" | head -n 1)
  [ -n "$f" ] && set -- "$@" "$f"
done
shift $n
[ $# -gt 0 ] || exit 12
exec zip -m -9 -q "$archive" "$@"
)");
    // -C matches member names in any case, and -n keeps files that already exist. Through exec,
    // unzip's exit status becomes the script's.
    WriteScript(tree.Host('C', "UTIL/PKUNZIP.EXE"), std::string(HostArchiveArgument) + "exec unzip -n -qq -C \"$@\"\n");
}

DriveTree::DriveTree() {
    // mkdtemp overwrites the X's in place, so the template has to be a string that can be changed.
    std::string tmpl = (fs::temp_directory_path() / "cartix-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    Root = tmpl;
}

DriveTree::~DriveTree() {
    // Errors go into `ec` because a destructor must not throw. Each entry gets its permissions
    // before the iterator moves on, so a locked folder is opened before the walk descends into it.
    std::error_code ec;
    // Read-only files and folders made by tests must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(Root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Root, ec);
}

std::string DriveTree::AddDrive(char letter, bool cdrom) {
    Drives[letter] = cdrom;
    std::string dir = Host(letter);
    fs::create_directories(dir);
    return dir;
}

std::string DriveTree::Host(char letter, const std::string& relative) const {
    std::string base = Root + "/" + std::string(1, letter);
    return relative.empty() ? base : base + "/" + relative;
}

// Gives, for example, "C=/tmp/x/C;D=/tmp/x/D,cdrom", the form that RunHeadless hands over in
// CARTIX_DRIVES and HostArchiveArgument takes apart.
std::string DriveTree::Mapping() const {
    std::string m;
    for (auto& [letter, cdrom] : Drives) {
        if (!m.empty()) m += ";";
        m += std::string(1, letter) + "=" + Host(letter) + (cdrom ? ",cdrom" : "");
    }
    return m;
}

void DriveTree::Write(char letter, const std::string& relative, const std::string& bytes) const {
    WriteHostFile(Host(letter, relative), bytes);
}

std::string DriveTree::Read(char letter, const std::string& relative) const {
    return ReadHostFile(Host(letter, relative));
}

bool DriveTree::Exists(char letter, const std::string& relative) const { return fs::exists(Host(letter, relative)); }

void DriveTree::MakeDir(char letter, const std::string& relative) const {
    fs::create_directories(Host(letter, relative));
}

void DriveTree::InstallTool(char letter, const std::string& relative, const std::string& program) const {
    fs::path target = Host(letter, relative);
    fs::create_directories(target.parent_path());
    std::error_code ec;
    // A symlink cannot be created over an existing name, so installing a tool a second time needs
    // the old entry gone.
    fs::remove(target, ec);
    fs::create_symlink(BuiltProgram(program), target);
}

void DriveTree::InstallStandardTools() const {
    InstallTool('C', "UTIL/PKZIP.EXE", "pkzip");
    InstallTool('C', "UTIL/PKUNZIP.EXE", "pkunzip");
    InstallTool('C', "UTIL/VGB-DOS.EXE", "emulator-double");
    InstallTool('C', "COMMAND.COM", "command");
}

std::vector<std::string> DriveTree::List(char letter, const std::string& relative) const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Host(letter, relative))) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Byte offset of the n-th UTF-8 glyph of a row.
std::size_t GlyphOffset(const std::string& row, int n) {
    // The lead byte tells a glyph's length: a box-drawing character starting with 0xE2 is three
    // bytes, so the glyph after it begins at offset 3. A row with fewer than n glyphs gives its
    // end.
    std::size_t i = 0;
    for (int g = 0; g < n && i < row.size(); ++g) {
        unsigned char c = static_cast<unsigned char>(row[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    return i;
}
}  // namespace

std::string ScreenDump::Row(int row) const {
    return row >= 1 && row <= static_cast<int>(Rows.size()) ? Rows[row - 1] : std::string();
}

std::uint8_t ScreenDump::Attr(int column, int row) const {
    if (row < 1 || row > static_cast<int>(Attributes.size()) || column < 1 || column > 80) return 0;
    // A row of attributes has two hex digits per column, so column 3 is read from offset 4.
    return static_cast<std::uint8_t>(std::stoi(Attributes[row - 1].substr((column - 1) * 2, 2), nullptr, 16));
}

std::string ScreenDump::Cells(int row, int from, int count) const {
    std::string r = Row(row);
    // Columns count from 1: from 5 with a count of 3 cuts between the glyph offsets for 4 and 7. A
    // short row gives fewer cells.
    std::size_t a = GlyphOffset(r, from - 1), b = GlyphOffset(r, from - 1 + count);
    return r.substr(a, b - a);
}

std::string ScreenDump::Text() const {
    std::string t;
    for (auto& r : Rows) t += r + "\n";
    return t;
}

namespace {
// Reads one dump from line i and leaves i at the first line it did not use, so ParseDumpLog can
// call it repeatedly. The 25 rows are taken by count, so screen text that looks like a marker is
// not mistaken for one.
ScreenDump ParseDumpLines(const std::vector<std::string>& lines, std::size_t& i) {
    ScreenDump d;
    if (i < lines.size() && lines[i].rfind("===", 0) == 0) d.Heading = lines[i++];
    if (i >= lines.size() || lines[i] != "screen") return d;
    ++i;
    for (int r = 0; r < 25 && i < lines.size(); ++r) d.Rows.push_back(lines[i++]);
    if (i < lines.size() && lines[i] == "attributes") ++i;
    for (int r = 0; r < 25 && i < lines.size(); ++r) d.Attributes.push_back(lines[i++]);
    while (i < lines.size() && lines[i].rfind("===", 0) != 0 && lines[i] != "screen") {
        const std::string& l = lines[i++];
        if (l.rfind("cursor ", 0) == 0) std::sscanf(l.c_str(), "cursor %d %d", &d.CursorX, &d.CursorY);
        else if (l.rfind("window ", 0) == 0) d.Window = l.substr(7);
        else if (l.rfind("colours ", 0) == 0) d.Colours = l.substr(8);
        else if (l.rfind("mouse ", 0) == 0) d.Mouse = l.substr(6);
        else if (l.rfind("beeps ", 0) == 0) d.Beeps = std::stoi(l.substr(6));
    }
    return d;
}
}  // namespace

ScreenDump ParseDump(const std::string& text) {
    auto lines = SplitLines(text);
    std::size_t i = 0;
    return ParseDumpLines(lines, i);
}

std::vector<ScreenDump> ParseDumpLog(const std::string& text) {
    auto lines = SplitLines(text);
    std::vector<ScreenDump> dumps;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::size_t before = i;
        ScreenDump d = ParseDumpLines(lines, i);
        if (d.Valid()) dumps.push_back(d);
        // A line that starts no dump consumes nothing; stepping over it keeps the loop from
        // standing still.
        if (i == before) ++i;
    }
    return dumps;
}

RunResult RunHeadless(const DriveTree& tree, const std::string& program, const RunOptions& options) {
    std::string outFile = tree.Root + "/.stdout", errFile = tree.Root + "/.stderr";
    std::string screenFile = tree.Root + "/.screen", logFile = tree.Root + "/.screenlog";
    std::error_code ec;
    // Otherwise a program that dies before drawing would seem to show the previous run's screen.
    fs::remove(screenFile, ec);
    fs::remove(logFile, ec);

    std::map<std::string, std::string> set = {{"CARTIX_CONSOLE", "headless"},
                                              {"CARTIX_DRIVES", tree.Mapping()},
                                              {"CARTIX_SCREEN", screenFile},
                                              {"CARTIX_KEYS", options.Keys}};
    if (options.ScreenLog) set["CARTIX_SCREEN_LOG"] = logFile;
    // Applied last, so a test can override the settings above.
    for (auto& [k, v] : options.Env) set[k] = v;
    std::vector<std::string> envLines =
        ChildEnvironmentLines({"CARTIX_KEYS_FILE", "CARTIX_SCREEN_LOG", "CARTIX_MOUSE", "DOS_PATH", "DOS_COMSPEC",
                               "CARTIX_FREE_MEMORY", "CARTIX_HOME"},
                              set);
    std::vector<char*> envp = ExecPointers(envLines);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), options.Args.begin(), options.Args.end());
    std::vector<char*> argv = ExecPointers(argStrings);
    // Without a folder of its own, the run starts in the first drive's root.
    std::string cwd =
        options.HostCwd.empty() ? tree.Host(tree.Drives.empty() ? 'C' : tree.Drives.begin()->first) : options.HostCwd;

    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The codes 126 and 127 follow the shell's habit and separate a bad folder from a program
        // that could not be started. execve searches no PATH, and a relative `program` would be
        // resolved after this change of folder.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.TimeoutSeconds);
    while (true) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child must still be reaped, and this fills in `status`: SIGKILL is 9, so
            // the exit code below becomes 137.
            waitpid(pid, &status, 0);
            result.Stderr = "(timed out)\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Stdout = ReadHostFile(outFile);
    result.Stderr += ReadHostFile(errFile);
    result.Screen = ParseDump(ReadHostFile(screenFile));
    if (options.ScreenLog) result.Log = ParseDumpLog(ReadHostFile(logFile));
    return result;
}

// Starts from this process's environment, removes `drop`, then applies `set`, so a name in both
// keeps its new value. A variable set to an empty value is left out altogether.
std::vector<std::string> ChildEnvironmentLines(const std::vector<std::string>& drop,
                                               const std::map<std::string, std::string>& set) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const std::string& name : drop) env.erase(name);
    for (auto& [k, v] : set) env[k] = v;
    std::vector<std::string> lines;
    for (auto& [k, v] : env)
        if (!v.empty()) lines.push_back(k + "=" + v);
    return lines;
}

// The pointers lead into the strings of `lines`, which must stay alive and unchanged until the
// exec; the closing null marks the end for execve.
std::vector<char*> ExecPointers(std::vector<std::string>& lines) {
    std::vector<char*> pointers;
    for (std::string& line : lines) pointers.push_back(line.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool ProcessAlive(pid_t pid) {
    std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name sits in parentheses and may itself hold spaces or a ")", so the last one is
    // sought; the state letter follows two places later. A zombie (Z) counts as dead.
    auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> found;
    for (auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = ReadHostFile(e.path().string() + "/stat");
        auto close = stat.rfind(')');
        // A process can end between the listing and this read, which then gives an empty text.
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') found.push_back(std::stoi(name));
    }
    return found;
}

RunResult RunOnPseudoTerminal(const std::string& program, const std::vector<std::string>& arguments, int columns,
                              int rows, std::vector<std::string> env, const std::string& folder) {
    std::vector<std::string> argvLines{program};
    argvLines.insert(argvLines.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ExecPointers(argvLines);
    std::vector<char*> envp = ExecPointers(env);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    RunResult run;
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    // The 30 seconds limit each silence, not the whole run: the wait starts afresh after every
    // block of output.
    while (poll(&p, 1, 30000) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        // On Linux, reading the master fails once the child's side is closed, so an error ends the
        // output just as an end of file does.
        if (n <= 0) break;
        run.Stdout.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    kill(pid, SIGKILL);  // only a program that outlived the wait is still there
    waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The terminal turns each "\n" into "\r\n"; removing the returns lets tests compare plain
    // lines, but also drops those the program wrote itself.
    std::erase(run.Stdout, '\r');
    return run;
}
