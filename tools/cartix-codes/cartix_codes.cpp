// cartix-codes: turns a plain text file of cart sections into a scrambled
// code file (codes.dat, gamegeni.dat) and back, and lists its titles.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "genie/codelines.h"
#include "wholefiles.h"

namespace {
constexpr std::size_t MaxLine = 255;  // Cartix reads no more of a line

const char* const Usage =
    "usage: cartix-codes encode PLAIN CODEFILE\n"
    "       cartix-codes decode [--crlf] CODEFILE PLAIN\n"
    "       cartix-codes list CODEFILE\n"
    "       cartix-codes --help | --version\n"
    "\n"
    "PLAIN is a text file of sections. A section opens with a header line: \"><\",\n"
    "one blank and the cart title as its header shows it; the lines below it, up to\n"
    "the next header, belong to that cart. In gamegeni.dat a line such as\n"
    "\"01A-23B-45C Infinite lives\" is a code the picker offers, any other line a note.\n"
    "Lines hold up to 255 printable ASCII characters. \"-\" names standard input or\n"
    "output. decode writes LF line ends, or CR LF with --crlf.\n";

struct Failure {
    std::string Message;
};

// A file's lines, and whether its last line had a line end.
struct Lines {
    std::vector<std::string> Text;
    bool LastEnded = true;
};

// A file's bytes, or standard input's for "-".
std::string ReadInput(const std::string& name) {
    int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{name + ": " + std::strerror(errno)};
    std::string bytes;
    bool read = ReadAll(fd, bytes);
    if (fd != STDIN_FILENO) close(fd);
    if (!read) throw Failure{name + ": read error"};
    return bytes;
}

// Written to a locked temporary beside the target (one a killed run left
// is removed by a later run) and renamed over it once synced, then the
// folder synced: a crash leaves the old file or the new one, never half.
void WriteWhole(const std::string& name, const std::string& bytes) {
    if (name == "-") {
        if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0)
            throw Failure{"standard output: write error"};
        return;
    }
    const std::string folder = FolderOf(name);
    TempFile temp;
    if (!CreateTempSibling(folder, temp)) throw Failure{name + ": " + std::strerror(errno)};
    // An ordinary new file, not the temporary's private one.
    if (!WriteAll(temp.Fd, bytes.data(), bytes.size()) || fchmod(temp.Fd, NewFileMode()) != 0 ||
        !FinishTemp(temp, name, true, true)) {
        int error = errno;
        if (!temp.Path.empty()) DiscardTemp(temp);
        throw Failure{name + ": " + std::strerror(error)};
    }
    if (!SyncFolder(folder))
        throw Failure{name + ": written, but its folder could not be synced: " + std::strerror(errno)};
}

// A plain file's lines end at LF or CR LF; a CR elsewhere stays in its
// line, where the character check refuses it.
Lines SplitPlainLines(const std::string& bytes) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        std::size_t length = end - start;
        if (length > 0 && bytes[end - 1] == '\r') --length;
        lines.Text.push_back(bytes.substr(start, length));
    }
    if (start < bytes.size()) {
        lines.Text.push_back(bytes.substr(start));
        lines.LastEnded = false;
    }
    return lines;
}

// A code file's lines, as Cartix reads them.
Lines SplitCodeLines(const std::string& bytes) {
    Lines lines;
    std::string current;
    bool open = false;
    CodeLineRule rule;
    for (char c : bytes) {
        CodeByte kind = ClassifyCodeByte(rule, c);
        if (kind == CodeByte::FileEnd) break;
        if (kind == CodeByte::Character) {
            current += c;
            open = true;
        } else if (kind == CodeByte::LineEnd) {
            lines.Text.push_back(current);
            current.clear();
            open = false;
        }
    }
    if (open) {
        lines.Text.push_back(current);
        lines.LastEnded = false;
    }
    return lines;
}

std::string LineLabel(const std::string& file, std::size_t index) {
    return file + ": line " + std::to_string(index + 1);
}

void CheckPlain(const std::string& file, const Lines& lines) {
    for (std::size_t i = 0; i < lines.Text.size(); ++i) {
        const std::string& line = lines.Text[i];
        if (line.size() > MaxLine)
            throw Failure{LineLabel(file, i) + " has " + std::to_string(line.size()) +
                          " characters; a line holds at most 255"};
        for (char c : line) {
            auto b = static_cast<unsigned char>(c);
            if (b < 32 || b > 126)
                throw Failure{LineLabel(file, i) + " holds the character code " + std::to_string(b) +
                              "; lines hold printable ASCII only"};
        }
    }
}

// A stored line holds only bytes from 128 on: anything else was not written
// with this key stream, and Cartix would read it as garbage.
void CheckStored(const std::string& file, const Lines& lines) {
    for (std::size_t i = 0; i < lines.Text.size(); ++i) {
        const std::string& line = lines.Text[i];
        if (line.size() > MaxLine)
            throw Failure{LineLabel(file, i) + " is longer than 255 characters; not a code file"};
        for (char c : line)
            if (static_cast<unsigned char>(c) < 128)
                throw Failure{LineLabel(file, i) + " is not scrambled; not a code file"};
    }
}

// One key stream from the first line to the last: scrambling and
// unscrambling are the same operation.
std::vector<std::string> Unscramble(const Lines& lines) {
    KeyStream keys;
    RestartKeyStream(keys);
    std::vector<std::string> out;
    for (const std::string& line : lines.Text) out.push_back(UnscrambleLine(keys, line));
    return out;
}

std::string JoinLines(const std::vector<std::string>& text, bool lastEnded, const char* lineEnd) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes += text[i];
        if (i + 1 < text.size() || lastEnded) bytes += lineEnd;
    }
    return bytes;
}

// A title as the terminal may show it: a file not made by this tool can
// hold control characters, which are written as \xNN instead.
std::string Printable(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127) {
            out += c;
        } else {
            out += "\\x";
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
    }
    return out;
}

// Titles Cartix can never match, or never reach, are worth a word.
void WarnAboutTitles(const std::string& file, const std::vector<std::string>& plain) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (!IsHeaderLine(plain[i])) continue;
        std::string title = HeaderTitle(plain[i]).Str();
        std::string where = LineLabel(file, i);
        if (title.empty() && plain[i].size() > 2 && plain[i][2] != ' ')
            std::cerr << "cartix-codes: " << where << ": the title is taken from the words after \"><\";"
                      << " put one blank after it\n";
        else if (title.empty()) std::cerr << "cartix-codes: " << where << ": the header names no title\n";
        else if (title.front() == ' ')
            std::cerr << "cartix-codes: " << where << ": the title begins with a blank and matches no cart"
                      << " (one blank after \"><\")\n";
        if (!seen.insert(UpperCase(title).Str()).second)
            std::cerr << "cartix-codes: " << where << ": \"" << Printable(title)
                      << "\" has a section above; Cartix uses the first only\n";
    }
}

int Encode(const std::string& in, const std::string& out) {
    Lines lines = SplitPlainLines(ReadInput(in));
    CheckPlain(in, lines);
    WarnAboutTitles(in, lines.Text);
    WriteWhole(out, JoinLines(Unscramble(lines), lines.LastEnded, "\r\n"));
    return 0;
}

int Decode(const std::string& in, const std::string& out, bool crlf) {
    Lines lines = SplitCodeLines(ReadInput(in));
    CheckStored(in, lines);
    WriteWhole(out, JoinLines(Unscramble(lines), lines.LastEnded, crlf ? "\r\n" : "\n"));
    return 0;
}

int List(const std::string& in) {
    Lines lines = SplitCodeLines(ReadInput(in));
    CheckStored(in, lines);
    std::vector<std::string> plain = Unscramble(lines);
    WarnAboutTitles(in, plain);
    for (const std::string& line : plain)
        if (IsHeaderLine(line)) std::cout << Printable(HeaderTitle(line)) << '\n';
    std::cout.flush();
    return std::cout ? 0 : 1;
}

enum class Command { Help, Version, Encode, Decode, List };

// What the command line asks for.
struct Arguments {
    Command Asked = Command::Help;
    std::string In, Out;  // the files read and written; "-" is standard input or output
    bool CrLf = false;  // decode writes CR LF line ends
};

// False when the command line has none of the forms of the usage.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        arguments.Asked = Command::Help;
    } else if (args.size() == 1 && args[0] == "--version") {
        arguments.Asked = Command::Version;
    } else if (args.size() == 3 && args[0] == "encode") {
        arguments = {Command::Encode, args[1], args[2], false};
    } else if (args.size() == 3 && args[0] == "decode") {
        arguments = {Command::Decode, args[1], args[2], false};
    } else if (args.size() == 4 && args[0] == "decode" && args[1] == "--crlf") {
        arguments = {Command::Decode, args[2], args[3], true};
    } else if (args.size() == 2 && args[0] == "list") {
        arguments = {Command::List, args[1], "", false};
    } else {
        return false;
    }
    return true;
}

int RunCommand(const Arguments& arguments) {
    if (arguments.Asked == Command::Encode) return Encode(arguments.In, arguments.Out);
    if (arguments.Asked == Command::Decode) return Decode(arguments.In, arguments.Out, arguments.CrLf);
    if (arguments.Asked == Command::List) return List(arguments.In);
    if (arguments.Asked == Command::Version) std::cout << "cartix-codes " << CARTIX_VERSION << '\n';
    else std::cout << Usage;
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        std::cerr << Usage;
        return 2;
    }
    try {
        return RunCommand(arguments);
    } catch (const Failure& failure) {
        std::cerr << "cartix-codes: " << failure.Message << '\n';
        return 1;
    }
}
