// The emulator test double: stands where the Game Boy emulator would, records
// what it was given (its arguments, its working directory, the cart's
// settings file and the save it found) and can write a save, as a cart with
// battery memory would. Started by Cartix (CARTIX_DRIVES set) it reaches
// files through the DOS view, so a read-only or CD-ROM drive refuses the save
// as it would refuse the real emulator's; run by hand it works on the host's
// working directory.
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "wholefiles.h"

namespace {

bool InDosView = false;

void Usage(std::ostream& out) {
    out << "Usage: emulator-double [OPTION...] IMAGE\n"
           "\n"
           "Stands in for the Game Boy emulator in tests and demonstrations. It records\n"
           "its arguments, its working directory, the settings file IMAGE-stem.CFG and\n"
           "the save IMAGE-stem.SAV (both looked up in the working directory without\n"
           "regard to case), then ends.\n"
           "\n"
           "  CARTIX_EMULATOR_LOG   host file the record is appended to; without it the\n"
           "                        record goes to standard output\n"
           "  CARTIX_EMULATOR_SAVE  text written as the save, replacing an old one\n"
           "\n"
           "On a terminal (unless CARTIX_CONSOLE=headless) it shows what it was given\n"
           "and waits for Enter. Exit status: 0; 1 when the image is missing or the save\n"
           "cannot be written; 2 for a bad command line.\n";
}

enum class Request { Run, Help, Version };

// What the command line asks for.
struct Arguments {
    Request Asked = Request::Run;
    std::vector<std::string> Words;  // every argument, the cart image last
    std::string Image;
};

// False when the command line names no cart image.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    const std::string first = argc >= 2 ? argv[1] : "";
    if (first == "--help" || first == "--version") {
        arguments.Asked = first == "--help" ? Request::Help : Request::Version;
        return true;
    }
    if (argc < 2) return false;
    arguments.Words.assign(argv + 1, argv + argc);
    arguments.Image = arguments.Words.back();
    return true;
}

// Started by Cartix, files are reached through the DOS view; false after a
// message when it cannot be set up.
bool StartDosView() {
    InDosView = std::getenv("CARTIX_DRIVES") != nullptr;
    std::string message;
    if (InDosView && !DosStartUp(message)) {
        std::cerr << "emulator-double: " << message << "\n";
        return false;
    }
    return true;
}

// The final component of a DOS or host name.
std::string FinalComponent(const std::string& name) {
    auto cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The host file of a name in the working directory (or a path), found
// without regard to case, the exact case first; empty when there is none.
std::string FindFile(const std::string& name) {
    if (InDosView) {
        std::string host = DosHostPath(name);
        return IsRegularFile(host) ? host : "";
    }
    if (IsRegularFile(name)) return name;
    if (name.find('/') != std::string::npos) return "";
    std::string found;
    if (DIR* dir = opendir(".")) {
        while (dirent* e = readdir(dir))
            if (strcasecmp(e->d_name, name.c_str()) == 0 && IsRegularFile(e->d_name)) found = e->d_name;
        closedir(dir);
    }
    return found;
}

// The cart's settings file and save, which share the image's stem; a file
// not found is empty.
struct CartFiles {
    std::string Stem, Settings, Save;
};

CartFiles FindCartFiles(const std::string& image) {
    CartFiles files;
    files.Stem = FinalComponent(image);
    files.Stem = files.Stem.substr(0, files.Stem.find('.'));
    files.Settings = FindFile(files.Stem + ".CFG");
    files.Save = FindFile(files.Stem + ".SAV");
    return files;
}

// "NAME SIZE", a line end, the bytes verbatim and a line end; or "none".
void RecordFile(std::ostream& out, const char* label, const std::string& host) {
    if (host.empty()) {
        out << label << " none\n";
        return;
    }
    std::string bytes;
    ReadWhole(host, bytes);
    out << label << " " << FinalComponent(host) << " " << bytes.size() << "\n" << bytes << "\n";
}

std::string RecordOf(const std::vector<std::string>& args, const CartFiles& files) {
    std::ostringstream record;
    record << "emulator-double\n";
    for (const auto& a : args) record << "argv: " << a << "\n";
    char cwd[4096];
    record << "cwd: " << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    RecordFile(record, "settings", files.Settings);
    RecordFile(record, "save", files.Save);
    record << "end\n";
    return record.str();
}

// On a terminal, unless the console is the headless one.
bool IsInteractive() {
    const char* console = std::getenv("CARTIX_CONSOLE");
    return isatty(0) && !(console && std::strcmp(console, "headless") == 0);
}

// The record goes to the log file when one is named, else to standard
// output unless the run is shown on the terminal.
void KeepRecord(const std::string& record, bool interactive) {
    if (const char* log = std::getenv("CARTIX_EMULATOR_LOG")) {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << record;
    } else if (!interactive) {
        std::cout << record << std::flush;
    }
}

// What the emulator would show: the command line and the options file.
void ShowOnTerminal(const std::vector<std::string>& args, const std::string& settings) {
    std::cout << "Emulator test double\n\nCommand line:";
    for (const auto& a : args) std::cout << " " << a;
    std::cout << "\n";
    if (settings.empty()) {
        std::cout << "No options file.\n";
    } else {
        std::cout << "Options file " << FinalComponent(settings) << ":\n";
        std::string text;
        ReadWhole(settings, text);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::cout << "  " << line << "\n";
        }
    }
    std::cout << "\nPress Enter to return." << std::flush;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {}
}

bool WriteSave(const std::string& stem, const std::string& existing, const std::string& text) {
    if (InDosView) {
        // The DOS view keeps an existing save's case and refuses a drive that
        // cannot be written.
        int handle = -1;
        std::string name = stem + ".SAV";
        int code = DosCreate(name, handle);
        std::size_t done = 0;
        if (code == DosOk) code = DosWrite(handle, text.data(), text.size(), done);
        if (handle >= 0) DosClose(handle);
        if (code != DosOk) std::cerr << "emulator-double: cannot write " << name << ": DOS error " << code << "\n";
        return code == DosOk;
    }
    std::string host = existing.empty() ? stem + ".SAV" : existing;
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::cerr << "emulator-double: cannot write " << host << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        Usage(std::cerr);
        return 2;
    }
    if (arguments.Asked == Request::Help) {
        Usage(std::cout);
        return 0;
    }
    if (arguments.Asked == Request::Version) {
        std::cout << "emulator-double " << CARTIX_VERSION << '\n';
        return 0;
    }
    if (!StartDosView()) return 2;
    const CartFiles files = FindCartFiles(arguments.Image);
    const bool interactive = IsInteractive();
    KeepRecord(RecordOf(arguments.Words, files), interactive);
    if (FindFile(arguments.Image).empty()) {
        std::cerr << "emulator-double: cart image " << arguments.Image << " not found\n";
        return 1;
    }
    if (interactive) ShowOnTerminal(arguments.Words, files.Settings);
    if (const char* text = std::getenv("CARTIX_EMULATOR_SAVE"))
        if (!WriteSave(files.Stem, files.Save, text)) return 1;
    return 0;
}
