// Fuzzes the reading of the code files codes.dat and gamegeni.dat through
// the DOS view: the section lookup, the picker's code lines and the cheat
// viewer, on the headless console. The first byte chooses: bit 0 the
// picker or the viewer; bit 1 the rest as the stored file, or as plain lines
// scrambled here the way cartix-codes writes them (so that sections are
// reached). The section's lines never hold a header, the file's handle is
// closed, and every code line chosen in the picker reaches the code list as
// "-cheat CODE", in file order, and nothing else does.
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "genie/codefiles.h"
#include "genie/codelines.h"
#include "genie/picker.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dosview.h"
#include "progress/files.h"
#include "progress/state.h"
#include "support.h"

namespace {
std::string Drive;
const char* const Title = "TETRIS";

int OpenHandles() {
    int open = 0;
    for (const DosHandleSlot& slot : DosView.Handles) open += slot.Fd >= 0;
    return open;
}

// Plain lines split at LF, each scrambled from the seed on, CR LF after each.
std::string Scramble(const std::string& plain) {
    KeyStream keys;
    RestartKeyStream(keys);
    std::string stored, line;
    for (std::size_t i = 0; i <= plain.size(); ++i) {
        if (i < plain.size() && plain[i] != '\n') {
            line += plain[i];
            continue;
        }
        stored += UnscrambleLine(keys, line) + "\r\n";
        line.clear();
    }
    return stored;
}

void StartConsole(const std::string& keys) {
    ConsoleStop();
    setenv("CARTIX_KEYS", keys.c_str(), 1);
    ConsoleStart();
    State.StartDir = "C:\\";
}

std::string ScreenRowText(int row) {
    std::string s;
    for (int x = 1; x <= ScreenColumns; ++x) s += static_cast<char>(ScreenCell(x, row) & 0xFF);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Drive = StartHeadlessScratchDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string stored = data[0] & 2 ? Scramble(rest) : rest;
    bool picker = data[0] & 1;
    const std::string fileName = picker ? "gamegeni.dat" : "codes.dat";
    WriteHostFile(Drive + "/" + fileName, stored);

    int before = OpenHandles();
    std::vector<Text> lines;
    bool found = FindCodeSection(FileInFolder("C:\\", fileName), Title, lines);
    Require(OpenHandles() == before, "the code file's handle was left open");
    Require(found || lines.empty(), "lines given for a section not found");
    for (const Text& line : lines) Require(!IsHeaderLine(line), "a header inside a section");

    if (!picker) {
        StartConsole("<Enter>");
        ShowCartCheats(Title);
        Require(OpenHandles() == before, "the viewer left the code file open");
        if (!found) Require(ScreenRowText(1) == "This file was not found in database", "no word of a missing section");
        else if (lines.empty())
            Require(ScreenRowText(1) == "No cheats available for this file", "no word of an empty section");
        return 0;
    }

    // Every row of the file chosen: Space and Down on each, Enter on the
    // "User" row after them. Without rows the count of typed codes is asked.
    std::vector<std::string> expected;
    int rows = 0;
    for (const Text& line : lines) {
        if (!IsCodeLine(line) || rows == PickRows - 1) continue;
        ++rows;
        Text code = CodeOfLine(line);
        if (!code.Empty() && expected.size() < GenieSlots) expected.push_back("-cheat " + code.Str());
    }
    // A slot holds 255 characters.
    for (std::string& slot : expected) slot = Text(slot).Str();
    std::string keys;
    if (!lines.empty())
        for (int r = 0; r < rows; ++r) keys += " <Down>";
    StartConsole(keys + "<Enter>");
    GenieCodeList list;
    RunGenieStep(Title, "C:\\", list);
    Require(OpenHandles() == before, "the picker left the code file open");
    std::vector<std::string> slots;
    for (int i = 0; i < list.Count; ++i) slots.push_back(list.Slots[i].Str());
    std::string shown;
    for (const std::string& slot : slots) shown += " [" + slot + "]";
    shown += " instead of";
    for (const std::string& slot : expected) shown += " [" + slot + "]";
    Require(slots == expected, "the chosen codes did not reach the code list as they stand in the file:" + shown);
    return 0;
}
