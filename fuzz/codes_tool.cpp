// Fuzzes cartix-codes on hostile text, its main run in-process in a scratch
// folder: encode of any plain text, decode and list of any code file. A
// refused file leaves no output and no temporary behind; what encode
// writes decodes to the text it was given and Cartix finds its first
// section in it; a decoded file encodes and decodes to itself again; list
// prints only printable ASCII, one title per header.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "genie/codefiles.h"
#include "genie/codelines.h"
#include "platform/dos.h"
#include "support.h"

int CartixCodesMain(int argc, char** argv);

namespace {
std::string Drive;

int RunCodes(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "cartix-codes");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream printed;
    std::streambuf* saved = std::cout.rdbuf(printed.rdbuf());
    int status = CartixCodesMain(static_cast<int>(args.size()), argv.data());
    std::cout.rdbuf(saved);
    std::cout.clear();
    if (out) *out = printed.str();
    return status;
}

void RequireFiles(const std::vector<std::string>& names) {
    std::vector<std::string> listed;
    for (const std::string& n : names) listed.push_back("f " + n);
    Require(ListTree(Drive) == listed, "the folder holds other files than the tool was asked for");
}

// The lines of a plain file as the tool splits them: at CR LF or LF.
std::vector<std::string> PlainLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (text[i] == '\r') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void CheckEncode(const std::string& plain) {
    WriteHostFile(Drive + "/PLAIN.TXT", plain);
    int status = RunCodes({"encode", "PLAIN.TXT", "CODES.DAT"});
    Require(status == 0 || status == 1, "encode exit status " + std::to_string(status));
    if (status == 1) return RequireFiles({"PLAIN.TXT"});
    RequireFiles({"CODES.DAT", "PLAIN.TXT"});
    Require(RunCodes({"decode", "CODES.DAT", "BACK.TXT"}) == 0, "what encode wrote does not decode");
    std::string back;
    ReadHostFile(Drive + "/BACK.TXT", back);
    std::vector<std::string> lines = PlainLines(plain);
    Require(PlainLines(back) == lines, "decode does not give back the text encode was given");

    // Cartix reads the first header's section as the lines below it.
    for (std::size_t h = 0; h < lines.size(); ++h) {
        if (!IsHeaderLine(lines[h])) continue;
        std::vector<Text> section;
        Require(FindCodeSection("C:\\CODES.DAT", HeaderTitle(lines[h]), section),
                "Cartix does not find a section encode wrote");
        std::size_t first = h + 1;
        for (std::size_t k = 0; k < h; ++k)  // an earlier header of the same title wins
            if (IsHeaderLine(lines[k]) && UpperCase(HeaderTitle(lines[k])) == UpperCase(HeaderTitle(lines[h]))) {
                first = k + 1;
                break;
            }
        std::vector<std::string> expected, got;
        for (std::size_t k = first; k < lines.size() && !IsHeaderLine(lines[k]); ++k) expected.push_back(lines[k]);
        for (const Text& t : section) got.push_back(t.Str());
        Require(got == expected, "Cartix reads other lines than encode wrote");
        break;
    }
}

void CheckDecode(const std::string& stored) {
    WriteHostFile(Drive + "/CODES.DAT", stored);
    int status = RunCodes({"decode", "CODES.DAT", "PLAIN.TXT"});
    Require(status == 0 || status == 1, "decode exit status " + std::to_string(status));
    if (status == 1) return RequireFiles({"CODES.DAT"});
    std::string plain;
    ReadHostFile(Drive + "/PLAIN.TXT", plain);
    if (RunCodes({"encode", "PLAIN.TXT", "AGAIN.DAT"}) != 0) return;  // control characters a plain file may not hold
    Require(RunCodes({"decode", "AGAIN.DAT", "AGAIN.TXT"}) == 0, "a decoded file encoded does not decode");
    std::string again;
    ReadHostFile(Drive + "/AGAIN.TXT", again);
    Require(again == plain, "a decoded file does not encode and decode to itself");
}

void CheckList(const std::string& stored) {
    WriteHostFile(Drive + "/CODES.DAT", stored);
    std::string printed;
    int status = RunCodes({"list", "CODES.DAT"}, &printed);
    Require(status == 0 || status == 1, "list exit status " + std::to_string(status));
    RequireFiles({"CODES.DAT"});
    for (char c : printed) Require((c >= 32 && c < 127) || c == '\n', "list printed a control byte");
    if (status != 0 || RunCodes({"decode", "CODES.DAT", "PLAIN.TXT"}) != 0) return;
    std::string plain;
    ReadHostFile(Drive + "/PLAIN.TXT", plain);
    std::size_t headers = 0;
    for (const std::string& line : PlainLines(plain)) headers += IsHeaderLine(line);
    std::size_t titles = 0;
    for (char c : printed) titles += c == '\n';
    Require(titles == headers, "list printed other than one title per header");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Drive = StartScratchDrive();
    Require(chdir(Drive.c_str()) == 0, "cannot enter " + Drive);
    std::cerr.rdbuf(nullptr);  // the tool's warnings
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    EmptyFolder(Drive);
    Require(chdir(Drive.c_str()) == 0, "cannot enter " + Drive);
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: CheckEncode(rest); break;
        case 1: CheckDecode(rest); break;
        default: CheckList(rest); break;
    }
    return 0;
}
