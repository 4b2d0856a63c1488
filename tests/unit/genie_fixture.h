// Genie tests: code files written into C:\ as the start directory, and the
// screen dumped before each scripted key.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "genie/codelines.h"
#include "progress/state.h"
#include "support/unit.h"

// The lines scrambled from the seed on, each ended by CR LF.
inline std::string Scrambled(const std::vector<std::string>& lines) {
    KeyStream keys;
    RestartKeyStream(keys);
    std::string bytes;
    for (const std::string& line : lines) bytes += UnscrambleLine(keys, line) + "\r\n";
    return bytes;
}

class GenieTest : public DosTest {
protected:
    std::string LogPath;

    // Starts the console on `keys` with C:\ as the start directory.
    void Start(const std::string& keys) {
        StartOn(keys);
        ConsoleStop();
        LogPath = Tree.Root + "/screen.log";
        unlink(LogPath.c_str());
        setenv("CARTIX_SCREEN_LOG", LogPath.c_str(), 1);
        ConsoleStart();
        State.StartDir = "C:\\";
    }
    void TearDown() override {
        unsetenv("CARTIX_SCREEN_LOG");
        DosTest::TearDown();
    }
    std::vector<ScreenDump> Dumps() const { return ParseDumpLog(ReadHostFile(LogPath)); }
    // The dump of the script's n-th <Snap>.
    static ScreenDump Snap(const std::vector<ScreenDump>& dumps, int n) {
        for (const ScreenDump& dump : dumps)
            if (dump.Heading == "=== snap " + std::to_string(n)) return dump;
        ADD_FAILURE() << "no snap " << n;
        return ScreenDump();
    }

    void WriteCodeFile(const std::string& name, const std::vector<std::string>& lines) {
        Tree.Write('C', name, Scrambled(lines));
    }
};
