// The code files: reading scrambled lines, finding a cart's section, and the
// cheat viewer.
#include "genie/codefiles.h"

#include <cstddef>
#include <string>

#include "genie/codelines.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "progress/files.h"
#include "progress/state.h"
#include "textui/keyboard.h"

namespace {
// Buffered reading of one open code file.
struct CodeFileReader {
    int Handle = -1;
    char Buffer[512];
    std::size_t Next = 0, Size = 0;
    CodeLineRule Rule;
    bool Ended = false;  // the end of the file or its end-of-file mark
    bool Failed = false;  // a read error: the file counts as unreadable
};

// The next byte, or -1 at the end of the file.
int NextByte(CodeFileReader& r) {
    if (r.Next == r.Size) {
        std::size_t done = 0;
        if (DosRead(r.Handle, r.Buffer, sizeof r.Buffer, done) != DosOk) r.Failed = true;
        r.Next = 0;
        r.Size = r.Failed ? 0 : done;
        if (r.Size == 0) return -1;
    }
    return static_cast<unsigned char>(r.Buffer[r.Next++]);
}

// One line into up to 255 characters, the rest of a longer line skipped.
// False when the file holds no further line.
bool ReadCodeLine(CodeFileReader& r, Text& line) {
    line = Text();
    bool any = false;
    while (!r.Ended) {
        int c = NextByte(r);
        if (c < 0) break;
        switch (ClassifyCodeByte(r.Rule, static_cast<char>(c))) {
            case CodeByte::Character:
                any = true;
                line += static_cast<char>(c);
                break;
            case CodeByte::LineEnd: return true;
            case CodeByte::LineEndRest: break;
            case CodeByte::FileEnd: r.Ended = true; break;
        }
    }
    r.Ended = true;
    return any;
}
}  // namespace

bool FindCodeSection(std::string_view fileName, std::string_view title, std::vector<Text>& lines) {
    lines.clear();
    KeyStream keys;
    RestartKeyStream(keys);
    CodeFileReader reader;
    if (DosOpen(std::string(fileName), OpenRead, reader.Handle) != DosOk) return false;

    Text wanted = UpperCase(title);
    bool found = false;
    Text stored;
    while (ReadCodeLine(reader, stored)) {
        Text plain(UnscrambleLine(keys, stored));
        bool header = IsHeaderLine(plain);
        if (!found) {
            found = header && UpperCase(HeaderTitle(plain)) == wanted;
        } else if (header) {
            break;
        } else {
            lines.push_back(plain);
        }
    }
    DosClose(reader.Handle);
    if (reader.Failed) {
        lines.clear();
        return false;
    }
    return found;
}

void ShowCartCheats(std::string_view title) {
    std::vector<Text> lines;
    if (!FindCodeSection(FileInFolder(State.StartDir, "codes.dat"), title, lines)) {
        WriteTextLine("This file was not found in database");
    } else if (lines.empty()) {
        WriteTextLine("No cheats available for this file");
    } else {
        for (const Text& line : lines) WriteTextLine(line);
    }
    WaitForEnter();
}
