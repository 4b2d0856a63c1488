// The command interpreter stand-in. "COMMAND /C PROGRAM ARGS" finds PROGRAM
// as DOS does (as given, then along the DOS PATH, with .COM, .EXE and .BAT
// tried for a name without extension) and runs it with ARGS cut at blanks.
// No shell is involved: no character of PROGRAM or ARGS has a meaning of its
// own. The exit status is the program's.
//
// Started by Cartix (CARTIX_DRIVES set) names are DOS paths in the DOS view;
// run by hand, PROGRAM is a host path relative to the working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/spawn.h"

namespace {

bool InDosView = false;

void Usage(FILE* out) {
    std::fputs(
        "Usage: command /C PROGRAM [ARGUMENTS...]\n"
        "\n"
        "Runs PROGRAM with ARGUMENTS (cut at blanks, no quoting, no shell) and ends\n"
        "with its exit status, as the DOS command interpreter does with /C.\n"
        "PROGRAM is tried as given and, when it names no folder, in each folder of\n"
        "the DOS PATH (DOS_PATH); a name without extension is also tried with .COM,\n"
        ".EXE and .BAT. With CARTIX_DRIVES set, names are DOS paths on those drives;\n"
        "otherwise PROGRAM is a host path relative to the working directory.\n"
        "\n"
        "Exit status: the program's; 1 when it is not found (\"Bad command or file\n"
        "name\"); 2 for a bad command line; 126 when it cannot be started.\n",
        out);
}

bool IsCommandSwitch(const char* arg) { return (arg[0] == '/') && (arg[1] == 'C' || arg[1] == 'c') && !arg[2]; }

enum class Request { Run, Help, Version };

// What the command line asks for.
struct Arguments {
    Request Asked = Request::Run;
    std::vector<std::string> Words;  // the program and its arguments, cut at blanks
};

// False when the command line is no "/C PROGRAM [ARGUMENTS...]".
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    const std::string first = argc >= 2 ? argv[1] : "";
    if (first == "--help" || first == "--version") {
        arguments.Asked = first == "--help" ? Request::Help : Request::Version;
        return true;
    }
    if (argc < 3 || !IsCommandSwitch(argv[1])) return false;
    for (int i = 2; i < argc; ++i)
        for (std::string& word : TailWords(argv[i])) arguments.Words.push_back(std::move(word));
    return !arguments.Words.empty();
}

// Started by Cartix, names are looked up in the DOS view; false after a
// message when it cannot be set up.
bool StartDosView() {
    InDosView = std::getenv("CARTIX_DRIVES") != nullptr;
    std::string message;
    if (InDosView && !DosStartUp(message)) {
        std::fprintf(stderr, "command: %s\n", message.c_str());
        return false;
    }
    return true;
}

// The host file a candidate name stands for, when it is an executable file.
std::string ExecutableHostFile(const std::string& name) {
    std::string host = InDosView ? DosHostPath(name) : name;
    struct stat st;
    if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0)
        return "";
    return host;
}

std::string FinalComponent(const std::string& name) {
    auto cut = name.find_last_of(InDosView ? "\\:" : "/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The name itself, and with the program extensions when it has none.
std::string FindWithExtensions(const std::string& name) {
    std::vector<std::string> names = {name};
    if (FinalComponent(name).find('.') == std::string::npos)
        for (const char* ext : {".COM", ".EXE", ".BAT"}) names.push_back(name + ext);
    for (const auto& n : names) {
        std::string host = ExecutableHostFile(n);
        if (!host.empty()) return host;
    }
    return "";
}

std::string FindProgram(const std::string& program) {
    std::string host = FindWithExtensions(program);
    if (!host.empty() || !InDosView || program.find_first_of("\\:") != std::string::npos) return host;
    for (const std::string& candidate : DosPathCandidates(program)) {
        host = FindWithExtensions(candidate);
        if (!host.empty()) return host;
    }
    return "";
}

int RunProgram(const std::string& host, const std::vector<std::string>& args) {
    ChildStart child;
    child.Program = host;
    child.Arguments = args;
    int status = 126;
    int error = SpawnAndWait(child, status);
    if (error != 0) {
        std::fprintf(stderr, "command: cannot start %s: %s\n", host.c_str(), std::strerror(error));
        return 126;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        Usage(stderr);
        return 2;
    }
    if (arguments.Asked == Request::Help) {
        Usage(stdout);
        return 0;
    }
    if (arguments.Asked == Request::Version) {
        std::printf("command %s\n", CARTIX_VERSION);
        return 0;
    }
    if (!StartDosView()) return 2;
    std::string host = FindProgram(arguments.Words[0]);
    if (host.empty()) {
        std::puts("Bad command or file name");
        return 1;
    }
    return RunProgram(host, std::vector<std::string>(arguments.Words.begin() + 1, arguments.Words.end()));
}
