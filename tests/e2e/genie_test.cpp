// Game Genie codes as a user meets them: code files made with cartix-codes,
// the "C" and "G" commands of the browser, and the settings file a cart run
// hands the emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archives.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace {

// A nonzero exit status is kept as a result for the test to judge, since several tests here expect
// the tool to fail.
struct Tool {
    int ExitCode;
    std::string Stdout, Stderr;
};

// cartix-codes with `args`, run in `cwd`.
Tool Codes(const std::string& cwd, const std::string& args) {
    // Both capture files lie in the folder the tool works in, so they turn up in the folder
    // listings the tests compare.
    std::string out = cwd + "/tool.out", err = cwd + "/tool.err";
    // The redirections bind to the last command of the line. When `args` holds a pipe, the
    // captured output and the exit status are those of the pipe's last program.
    std::string command = "cd " + Quoted(cwd) + " && " + Quoted(BuiltProgram("cartix-codes")) + " " + args + " >" +
        Quoted(out) + " 2>" + Quoted(err);
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked; -1 stands for
    // a shell that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadHostFile(out), ReadHostFile(err)};
}

// Plain lines scrambled with the code files' key stream (seed 0x47454E49,
// multiplier 134775813, increment 1), each ended by CR LF or by its own end.
std::string Scramble(const std::vector<std::string>& lines, const std::vector<std::string>& ends = {}) {
    // The state runs on from line to line without a restart, and line ends do not advance it. A
    // reader that stepped the key on a CR or LF would garble what follows.
    std::uint32_t state = 0x47454E49;
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (char c : lines[i]) {
            state = state * 134775813u + 1u;
            // The shift leaves seven key bits and 0x80 sets the eighth, so an ASCII character
            // comes out as 128 or more and cannot be mistaken for a line end or the 0x1A mark. The
            // first state is 0xDB002B6E, its key byte 0xED, and a leading '>' (0x3E) is stored as
            // 0xD3.
            bytes += static_cast<char>(static_cast<unsigned char>(c) ^ (0x80 | (state >> 25)));
        }
        // Lines beyond the end of `ends` get CR LF, so a caller without special line ends can
        // leave the list out.
        bytes += i < ends.size() ? ends[i] : "\r\n";
    }
    return bytes;
}

class CodeTool : public ::testing::Test {
protected:
    DriveTree Tree;
    std::string Dir;
    void SetUp() override { Dir = Tree.AddDrive('C'); }
    std::string File(const std::string& name) const { return Dir + "/" + name; }
};

// The three inputs cover LF lines with a blank one among them, CR LF lines whose last has no end,
// and an empty file. Only --crlf brings the CRs back on decoding.
TEST_F(CodeTool, RoundTripsPlainAndScrambledFilesByteForByte) {
    struct Case {
        const char* Plain;
        const char* Decode;
    } cases[] = {
        {">< TETRIS\n001-234-567 Lives\n\nHold Select\n>< ZELDA\n", "decode"},
        {">< TETRIS\r\nLevel select\r\n>< ZELDA\r\nlast line without an end", "decode --crlf"},
        {"", "decode"},
    };
    for (const Case& c : cases) {
        WriteHostFile(File("plain.txt"), c.Plain);
        ASSERT_EQ(Codes(Dir, "encode plain.txt codes.dat").ExitCode, 0);
        const std::string stored = ReadHostFile(File("codes.dat"));
        // The loop variable must be unsigned: where char is signed, a scrambled byte would read as
        // negative and fail the test for 128.
        for (unsigned char b : stored) ASSERT_TRUE(b >= 128 || b == '\r' || b == '\n') << c.Plain;
        ASSERT_EQ(Codes(Dir, std::string(c.Decode) + " codes.dat back.txt").ExitCode, 0);
        EXPECT_EQ(ReadHostFile(File("back.txt")), c.Plain);
        // And the other way: the scrambled file through plain text again.
        ASSERT_EQ(Codes(Dir, "encode back.txt again.dat").ExitCode, 0);
        EXPECT_EQ(ReadHostFile(File("again.dat")), stored);
    }
    // Standard input and output stand for "-".
    WriteHostFile(File("plain.txt"), ">< TETRIS\nx\n");
    // The helper supplies the program name only for the first command, so the second is spelled
    // out in the arguments.
    Tool piped = Codes(Dir, "encode - - <plain.txt | " + Quoted(BuiltProgram("cartix-codes")) + " decode - -");
    EXPECT_EQ(piped.ExitCode, 0);
    EXPECT_EQ(piped.Stdout, ">< TETRIS\nx\n");
}

TEST_F(CodeTool, ListsTitlesAndWarnsOfTitlesCartixNeverMatches) {
    WriteHostFile(File("plain.txt"), ">< TETRIS\nx\n><TETRIS\n><  ZELDA\n>< Kirby Dream Land\n>< tetris\n");
    Tool encode = Codes(Dir, "encode plain.txt codes.dat");
    EXPECT_EQ(encode.ExitCode, 0);
    EXPECT_NE(encode.Stderr.find("plain.txt: line 3: the title is taken from the words after"), std::string::npos)
        << encode.Stderr;
    EXPECT_NE(encode.Stderr.find("plain.txt: line 4: the title begins with a blank"), std::string::npos);
    EXPECT_NE(encode.Stderr.find("plain.txt: line 6: \"tetris\" has a section above"), std::string::npos);
    Tool list = Codes(Dir, "list codes.dat");
    EXPECT_EQ(list.ExitCode, 0);
    EXPECT_EQ(list.Stdout, "TETRIS\n\n ZELDA\nKirby Dream Land\ntetris\n");
}

// The tool reads a code file's lines as Cartix does.
TEST_F(CodeTool, DecodeEndsLinesAtCrLfLfAndCrAndTheFileAtItsMark) {
    WriteHostFile(File("codes.dat"),
                  Scramble({">< TETRIS", "a", "b", "c", "d", "e", "after the mark"},
                           {"\n", "\r", "\r\n", "\n\r\n", "\r\r", "\x1A", "\r\n"}));
    Tool decode = Codes(Dir, "decode codes.dat -");
    EXPECT_EQ(decode.ExitCode, 0) << decode.Stderr;
    // CR LF counts as one end, while LF CR LF after "c" and CR CR after "d" count as two and give
    // a blank line each. The 0x1A after "e" ends the file, so "e" gets no line end and the line
    // after the mark is not decoded.
    EXPECT_EQ(decode.Stdout, ">< TETRIS\na\nb\nc\n\nd\n\ne");
}

TEST_F(CodeTool, ListShowsControlCharactersOfAForeignFileEscaped) {
    WriteHostFile(File("codes.dat"), Scramble({">< EVIL\x1B]0;x\x07", "line", ">< OK"}));
    Tool list = Codes(Dir, "list codes.dat");
    EXPECT_EQ(list.ExitCode, 0);
    // The list spells each control character as four printable ones, such as \x1B, whereas decode
    // below must return the bytes unchanged for the round trip to hold.
    EXPECT_EQ(list.Stdout, "EVIL\\x1B]0;x\\x07\nOK\n");
    Tool decode = Codes(Dir, "decode codes.dat -");
    EXPECT_EQ(decode.Stdout, ">< EVIL\x1B]0;x\x07\nline\n>< OK\n");
}

// Bad input gives exit code 1 and an unknown command 2. A refused encode must leave the target as
// it was, which the "old" contents show after each case.
TEST_F(CodeTool, RefusesWhatCartixCouldNotReadAndKeepsTheOldFile) {
    WriteHostFile(File("codes.dat"), "old");
    struct Case {
        std::string Plain;
        const char* Message;
    } cases[] = {
        {">< TETRIS\n" + std::string(256, 'x') + "\n",
         "plain.txt: line 2 has 256 characters; a line holds at most 255"},
        {">< TETRIS\nna\xEFve\n", "plain.txt: line 2 holds the character code 239; lines hold printable ASCII only"},
        {">< TETRIS\n\tx\n", "plain.txt: line 2 holds the character code 9"},
    };
    for (const Case& c : cases) {
        WriteHostFile(File("plain.txt"), c.Plain);
        Tool t = Codes(Dir, "encode plain.txt codes.dat");
        EXPECT_EQ(t.ExitCode, 1);
        EXPECT_NE(t.Stderr.find(c.Message), std::string::npos) << t.Stderr;
        EXPECT_EQ(ReadHostFile(File("codes.dat")), "old");
    }
    // 255 characters is the longest line accepted, one below the refused case above. The file also
    // serves the decode below, where its plain 'x' is under 128 and so not scrambled.
    WriteHostFile(File("plain.txt"), std::string(255, 'x') + "\n");
    EXPECT_EQ(Codes(Dir, "encode plain.txt codes.dat").ExitCode, 0);

    Tool plain = Codes(Dir, "decode plain.txt out.txt");
    EXPECT_EQ(plain.ExitCode, 1);
    EXPECT_NE(plain.Stderr.find("plain.txt: line 1 is not scrambled; not a code file"), std::string::npos);
    EXPECT_EQ(Codes(Dir, "list missing.dat").ExitCode, 1);
    EXPECT_EQ(Codes(Dir, "frobnicate").ExitCode, 2);
    // The exact list also shows that the refused decode made no out.txt.
    EXPECT_EQ(Tree.List('C'), (std::vector<std::string>{"codes.dat", "plain.txt", "tool.err", "tool.out"}));
}

// A kill -9 while encode writes leaves the old code file or the new one,
// never part of one; what the killed run left beside it is removed by the
// next run, as the archivers' leftovers are.
TEST_F(CodeTool, AKilledEncodeLosesNothingAndTheNextRunClearsItsTemporary) {
    // The text comes to about 6 MB, so that writing it takes long enough for the polling below to
    // catch the temporary file.
    std::string plain = ">< BIG\n";
    for (int i = 0; i < 200000; ++i) plain += "01A-23B-45C Code number " + std::to_string(i) + "\n";
    WriteHostFile(File("plain.txt"), plain);
    ASSERT_EQ(Codes(Dir, "encode plain.txt new.dat").ExitCode, 0);
    // This complete encoding is what a finished run must have produced. The file is removed at
    // once because the folder's contents are compared at the end.
    const std::string fresh = ReadHostFile(File("new.dat"));
    std::filesystem::remove(File("new.dat"));
    const std::string temporary = File(".cartix-tmp.0");
    bool left = false;
    // A kill may come too late, after the rename, so the attempt is repeated until one leaves the
    // temporary behind. The loop then stops with that leftover in place for the next run to clear.
    for (int attempt = 0; attempt < 20 && !left; ++attempt) {
        WriteHostFile(File("codes.dat"), "old");
        pid_t pid = fork();
        if (pid == 0) {
            // The child leaves by _exit, so that it neither flushes output buffers copied from the
            // parent nor runs the test program's exit handlers.
            if (chdir(Dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(126);
            std::string program = BuiltProgram("cartix-codes");
            // Started directly and not through a shell, the encoder has the pid that fork
            // returned, so the signal hits the encoder itself.
            execl(program.c_str(), program.c_str(), "encode", "plain.txt", "codes.dat", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Killed the moment its temporary is there, unless it has ended.
        auto ended = [pid] {
            siginfo_t info{};
            // WNOWAIT leaves an ended child unreaped, so its pid cannot pass to another process
            // before the kill below. With WNOHANG, si_pid stays 0 while the child is still
            // running.
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
        };
        while (!std::filesystem::exists(temporary) && !ended()) std::this_thread::yield();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // Looked at only after waitpid, when the killed process can no longer change the folder.
        left = std::filesystem::exists(temporary);
        const std::string now = ReadHostFile(File("codes.dat"));
        EXPECT_TRUE(now == "old" || now == fresh) << now.size() << " bytes";
    }
    // Without this the test could pass with no kill having struck during a write.
    ASSERT_TRUE(left) << "no kill landed while the temporary was there";

    WriteHostFile(File("small.txt"), ">< TETRIS\nx\n");
    ASSERT_EQ(Codes(Dir, "encode small.txt codes.dat").ExitCode, 0);
    EXPECT_EQ(Codes(Dir, "decode codes.dat -").Stdout, ">< TETRIS\nx\n");
    EXPECT_EQ(Tree.List('C'),
              (std::vector<std::string>{"codes.dat", "plain.txt", "small.txt", "tool.err", "tool.out"}));
}

// The new file is synced before it replaces the old one, and the folder
// after, so a crash leaves one whole file or the other.
TEST_F(CodeTool, EncodeSyncsTheFileRenamesItThenSyncsTheFolder) {
    // The probe runs a trivial command under strace, so it fails both where strace is absent and
    // where tracing is forbidden.
    if (ShellOutput("strace -qq -o /dev/null true 2>/dev/null && echo yes") != "yes\n")
        GTEST_SKIP() << "strace is not installed or may not trace here";
    WriteHostFile(File("plain.txt"), ">< TETRIS\nx\n");
    WriteHostFile(File("codes.dat"), "old");
    // LeakSanitizer, in a sanitizer build, cannot work under ptrace.
    std::string command = "cd " + Quoted(Dir) +
        " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o ../strace.log"
        " -e trace=fsync,fdatasync,rename,renameat,renameat2 " +
        Quoted(BuiltProgram("cartix-codes")) + " encode plain.txt codes.dat";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> calls;
    std::istringstream log(ReadHostFile(Tree.Root + "/strace.log"));
    for (std::string line; std::getline(log, line);) {
        // "PID  call(arguments) = result"
        std::size_t from = line.find_first_not_of(' ', line.find(' '));
        // In "123  fsync(3) = 0" the name starts at the first non-blank after the pid and ends
        // before the bracket, giving "fsync".
        std::string call = line.substr(from, line.find('(') - from);
        // Which variant of a call the tool uses does not matter: fdatasync counts as fsync, and
        // renameat or renameat2 as rename.
        calls.push_back(call == "fdatasync" ? "fsync" : call.rfind("rename", 0) == 0 ? "rename" : call);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync", "rename", "fsync"})) << ReadHostFile(Tree.Root + "/strace.log");
    EXPECT_EQ(Codes(Dir, "decode codes.dat -").Stdout, ">< TETRIS\nx\n");
}

// Cartix on C:\ (its start directory, where the code files lie) with the
// shipped tools, browsing D:\GAMEBOY\GAMES: "..", TETRIS.ZIP, ZELDA.ZIP.
class GenieRun : public ::testing::Test {
protected:
    DriveTree Tree;
    std::string Games, EmulatorLog;
    // Needed after each cart run as well as at the start, since the catalogue is built again then.
    // The bar stays on the cart just run, so a following <Down> moves from TETRIS to ZELDA.
    const std::string Build = "<Enter><Enter><Enter><Enter>";

    void SetUp() override {
        Games = LayOutGamesTree(Tree);
        EmulatorLog = Tree.Root + "/emulator.log";
        // The stem is at once the archive's name, the image's name and the cartridge title.
        for (const std::string stem : {"TETRIS", "ZELDA"})
            MakeZip(Games + "/" + stem + ".ZIP", {{stem + ".GB", MakeCartImage(stem, 0x00)}});
    }
    void CodeFile(const std::string& name, const std::string& plain) {
        WriteHostFile(Tree.Host('C', "plain.txt"), plain);
        // ASSERT_EQ returns from the function it stands in and so needs one returning void; Snap,
        // which returns a dump, uses ADD_FAILURE instead.
        ASSERT_EQ(Codes(Tree.Host('C'), "encode plain.txt " + name).ExitCode, 0);
    }
    RunResult Cartix(const std::string& keys) {
        RunOptions o;
        o.Keys = "<Enter>" + Build + keys + "<Esc>";
        // Snap searches this log, so without it no <Snap> could be found afterwards.
        o.ScreenLog = true;
        o.Env = {{"CARTIX_EMULATOR_LOG", EmulatorLog}};
        return RunCartix(Tree, o);
    }
    static ScreenDump Snap(const RunResult& run, int n) {
        for (const ScreenDump& dump : run.Log)
            if (dump.Heading == "=== snap " + std::to_string(n)) return dump;
        ADD_FAILURE() << "no snap " << n;
        return ScreenDump();
    }
};

TEST_F(GenieRun, CheatsComeFromCodesDat) {
    // ZELDA's section is empty because the next marker follows at once. The lower-case title must
    // still match TETRIS, and the last line must be shown though it has no line end.
    CodeFile("codes.dat", ">< ZELDA\n>< tetris\nLevel select: hold Select\nlast line of the file");
    // "C" on ".." does nothing; on TETRIS it shows its section, on ZELDA the
    // empty section's line.
    RunResult r = Cartix("C<Down>C<Snap>x<Enter>" + Build + "<Down>C<Snap><Enter>" + Build);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    ScreenDump tetris = Snap(r, 1);
    EXPECT_EQ(tetris.Row(1).substr(0, 25), "Level select: hold Select");
    EXPECT_EQ(tetris.Row(2).substr(0, 21), "last line of the file");
    EXPECT_EQ(Snap(r, 2).Row(1).substr(0, 33), "No cheats available for this file");
}

TEST_F(GenieRun, WithoutCodesDatNoCartIsInTheDatabase) {
    RunResult r = Cartix("<Down>C<Snap><Enter>" + Build);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Snap(r, 1).Row(1).substr(0, 35), "This file was not found in database");
    // The message stands alone. It differs from the one for a cart whose section exists but is
    // empty.
    EXPECT_EQ(Snap(r, 1).Row(2), std::string(80, ' '));
}

TEST_F(GenieRun, ChosenAndTypedCodesReachTheEmulatorsSettingsFile) {
    // The first line of the section is not a code: it is shown as text above the choices and gets
    // no box.
    CodeFile("gamegeni.dat",
             ">< TETRIS\nHold Select at the title\n001-234-567 Lives\n0AB-CDE-F01 Level 9\n"
             "0C0-FFE-E6A Moon jump\n");
    // TETRIS: the first and third code chosen; ZELDA has no section, so one
    // code is typed; then TETRIS again with nothing chosen.
    RunResult r = Cartix("G<Down>G<Snap> <Down><Down> <Enter>" + Build + "<Down>G1<Enter>abc123def<Enter>" + Build +
                         "<Up>G<Enter>" + Build);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    // Taken before the first blank is typed, so the boxes are still empty. The codes start on row
    // 3, and the entry for a code of one's own follows the three of them on row 6.
    ScreenDump pick = Snap(r, 1);
    EXPECT_EQ(pick.Row(1).substr(0, 24), "Hold Select at the title");
    EXPECT_EQ(pick.Row(3).substr(0, 21), " [ ]001-234-567   Liv");
    EXPECT_EQ(pick.Row(6).substr(0, 33), " [ ]User         - Enter your own");

    // These lines take 10, 12 and 10 bytes with their CR LF, 32 in all, and each cheat line adds
    // 20. That gives the sizes below: 72 with two codes, 52 with one, 32 with none.
    const std::string options = "-sound 0\r\n-verbose 0\r\n-video 1\r\n";
    // The log gathers one record per cart run, in order. The code typed as abc123def arrives in
    // capitals with hyphens, and the last record shows that the codes chosen in the first TETRIS
    // run are not carried over.
    EXPECT_EQ(ReadHostFile(EmulatorLog),
              "emulator-double\nargv: TETRIS.GB\ncwd: " + Games + "\nsettings TETRIS.CFG 72\n" + options +
                  "-cheat 001-234-567\r\n-cheat 0C0-FFE-E6A\r\n\nsave none\nend\n"
                  "emulator-double\nargv: ZELDA.GB\ncwd: " +
                  Games + "\nsettings ZELDA.CFG 52\n" + options +
                  "-cheat ABC-123-DEF\r\n\nsave none\nend\n"
                  "emulator-double\nargv: TETRIS.GB\ncwd: " +
                  Games + "\nsettings TETRIS.CFG 32\n" + options + "\nsave none\nend\n");
}

}  // namespace
