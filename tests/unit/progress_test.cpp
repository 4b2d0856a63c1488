// The small file and keyboard helpers of the progress log's part: which
// files count as there, what gets erased, the stem of a name, and emptying
// the keyboard buffer.
#include <sys/stat.h>

#include <string>

#include "platform/errors.h"
#include "progress/files.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "support/unit.h"

namespace {
class ProgressTest : public DosTest {};

TEST_F(ProgressTest, FileExistsOnlyForFilesThatOpenForWriting) {
    Tree.Write('C', "GAMES/TETRIS.GB", "cart");
    Tree.Write('C', "RO.GB", "kept");
    chmod(Tree.Host('C', "RO.GB").c_str(), 0444);
    Tree.AddDrive('D', true);
    Tree.Write('D', "DISC.GB", "disc");
    StartOn("");
    struct Case {
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"C:\\GAMES\\TETRIS.GB", true},
        {"c:\\games\\tetris.gb", true},
        {"C:\\GAMES\\NONE.GB", false},
        {"C:\\GAMES", false},
        {"C:\\RO.GB", false},
        {"", false},
        // A disc can only be read, so its files are tested for reading.
        {"D:\\DISC.GB", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << '"' << c.name << '"';
}

TEST_F(ProgressTest, DeleteIfExistsErasesOnlyWhatFileExistsFinds) {
    Tree.Write('C', "OLD.CFG", "old");
    Tree.Write('C', "RO.CFG", "kept");
    chmod(Tree.Host('C', "RO.CFG").c_str(), 0444);
    DeleteIfExists("C:\\old.cfg");
    DeleteIfExists("C:\\RO.CFG");
    DeleteIfExists("C:\\GONE.CFG");
    DeleteIfExists("");
    EXPECT_FALSE(Tree.Exists('C', "OLD.CFG"));
    EXPECT_EQ(Tree.Read('C', "RO.CFG"), "kept");
}

TEST_F(ProgressTest, StemWithDotEndsAtTheFirstDot) {
    EXPECT_EQ(StemWithDot("TETRIS.GB").View(), "TETRIS.");
    EXPECT_EQ(StemWithDot("A.B.ZIP").View(), "A.");
    EXPECT_EQ(StemWithDot("NODOT").View(), "");
    EXPECT_EQ((StemWithDot("NODOT") + "SAV").View(), "SAV");
}

TEST_F(ProgressTest, FlushKeyboardDiscardsBothHalvesOfExtendedKeysAndNeverWaits) {
    StartOn("<Burst>a<Up><F1></Burst>z");
    FlushKeyboard();
    EXPECT_EQ(ReadKey(), 'z');
    // Nothing typed ahead: it returns at once, leaving the script alone.
    StartOn("q");
    FlushKeyboard();
    EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(ProgressTest, ADebugLogThatCouldNotBeCreatedFailsAtTheFirstMessage) {
    State.LogSilenced = false;
    State.DebugLogFile = true;
    State.DebugLog = -1;
    State.DebugLogError = ErrAccessDenied;
    try {
        ProgressLog("Scanning/Reading CARTIX.CFG ...");
        ADD_FAILURE() << "no I/O error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code, ErrAccessDenied);
    }
    // Silenced, the log writes nowhere and so cannot fail.
    State.LogSilenced = true;
    ProgressLog("!! Disposing records ...", LogLevel::Debug);
}
}  // namespace
