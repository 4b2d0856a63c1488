// Finding cartix.cfg: the plain name and the DOS PATH, the walk of every
// drive's tree, and the program's own folder when it is found nowhere.
#include "config/search.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"

namespace {
// The walk works on paths of at most 79 characters.
using TreePath = CountedString<79>;

// Adds to the pieces already in parts, so a second call continues from the folder the first one
// left. With parts holding UTIL, "..\GAMES\.\A" leaves GAMES and A; a ".." at the root is dropped.
void SplitInto(std::string_view path, std::vector<std::string>& parts) {
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.emplace_back(part);
        }
    }
}

// The directory part of a full name, up to and including its last backslash.
Text DirectoryOf(const Text& name) {
    std::string_view view = name.View();
    // Without a backslash rfind gives npos, and adding 1 wraps it to 0, so the result is empty.
    return Text(view.substr(0, view.rfind('\\') + 1));
}

void TakeFound(const Text& directory) {
    State.ConfigDir = directory;
    State.ConfigFound = true;
    ProgressLog("CARTIX.CFG found in " + State.ConfigDir);
}
}  // namespace

// Stops at the first hit. When there is none, ConfigDir still gets the program's folder, which is
// where WriteConfig then puts the new file.
void FindConfig() {
    std::string found = DosFindFileAlongPath("cartix.cfg");
    if (!found.empty() && FileExists(found)) {
        TakeFound(DirectoryOf(ExpandFileName(found)));
        return;
    }

    char last = LastDrive();
    for (char letter = 'C'; letter <= last; ++letter) {
        WriteTextLine(std::string("Scanning ") + letter + ":\\ for CARTIX.CFG ...");
        State.ConfigDir = FindInTree(std::string(1, letter) + ":\\", "cartix.cfg");
        if (!State.ConfigDir.Empty()) {
            TakeFound(State.ConfigDir);
            return;
        }
    }

    State.ConfigFound = false;
    // FindInTree changes the current folder as it goes, so the start folder is entered again.
    ChDir(State.StartDir.Str());
    State.ConfigDir = DirectoryOf(Text(DosProgramPath()));
}

// Returns the folder holding the file, with its closing backslash, or the empty text. A match in
// the folder itself wins over its subfolders, and a folder that cannot be entered yields nothing.
Text FindInTree(std::string_view directory, std::string_view file) {
    TreePath dir(directory);
    if (dir.At(dir.Len()) != '\\') dir += '\\';
    Text answer;
    if (FileExists(TreePath(dir + file))) answer = dir;

    // A drive's root is entered as it stands, any other folder without its backslash.
    std::string enter = dir.Str();
    bool root = enter.size() == 3 && enter[1] == ':' && enter[2] == '\\';
    if (!root && enter.back() == '\\') enter.pop_back();
    if (ChDir(enter) != DosOk) return Text();

    TreePath pattern(dir + "*.*");
    DosSearch search;
    for (int code = DosFindFirst(pattern.Str(), AttrDirectory, search); code == DosOk; code = DosFindNext(search)) {
        // A DOS search for directories returns ordinary files too, hence the attribute test;
        // following "." or ".." would recurse without end.
        if (!answer.Empty() || !(search.Attributes & AttrDirectory) || search.Name == "." || search.Name == "..")
            continue;
        answer = FindInTree((dir + search.Name).View(), file);
    }
    return answer;
}

// With C:\UTIL current, "c:..\GAMES\x.gb" becomes "C:\GAMES\x.gb": only the drive letter is
// raised, and the disk is not checked for the file.
Text ExpandFileName(std::string_view name) {
    char letter = static_cast<char>('A' + DosGetDrive());
    if (name.size() >= 2 && name[1] == ':') {
        letter = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
        name.remove_prefix(2);
    }
    std::vector<std::string> parts;
    if (name.empty() || name[0] != '\\') {
        int drive = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
        // The first three characters, as in "C:\", are cut off, leaving just the folders.
        SplitInto(std::string_view(GetDir(drive)).substr(3), parts);
    }
    SplitInto(name, parts);
    Text full;
    full += letter;
    full += ":";
    if (parts.empty()) full += "\\";
    for (const std::string& p : parts) full += "\\" + p;
    return full;
}
