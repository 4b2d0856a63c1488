// The first-run questionnaire: which keys answer each question, the volume
// asked again until it fits, and the record it saves.
#include <stdlib.h>

#include <string>

#include "config/config.h"
#include "config/questionnaire.h"
#include "progress/state.h"
#include "support/unit.h"

namespace {
class QuestionnaireTest : public DosTest {
protected:
    void TearDown() override {
        unsetenv("DOS_PATH");
        DosTest::TearDown();
    }
    CartixConfig Ask(const std::string& keys) {
        StartOn(keys);
        State.ConfigDir = "C:\\";
        CartixConfig config;
        AskConfig(config);
        return config;
    }
};

TEST_F(QuestionnaireTest, OnlyAcceptedKeysPressedAfterEachChoicePromptAnswer) {
    // Each burst's second key is typed ahead of the next prompt and thrown
    // away there; 3 is no verbose level, 9 no video mode, 0 no stereo type,
    // and an extended key's scan code (Alt+N gives 0 and 31h,
    // the code of "1") answers nothing.
    CartixConfig c =
        Ask("<Burst>y1</Burst>3<Char 0><Char 49><Burst>82</Burst>9<Burst>13</Burst>02"
            "15<Enter>");
    EXPECT_TRUE(c.SoundOn);
    EXPECT_EQ(c.VerboseLevel, 8);
    EXPECT_EQ(c.VideoMode, 1);
    EXPECT_EQ(c.StereoType, 2);
    EXPECT_EQ(c.Volume, 15);
    EXPECT_TRUE(State.ConfigFound);
}

TEST_F(QuestionnaireTest, VolumeIsAskedAgainUntilItLiesIn0To15) {
    struct Case {
        const char* typed;
        int volume;
    };
    const Case cases[] = {
        {"16<Enter>-1<Enter>99999<Enter>-99999<Enter>7<Enter>", 7},
        {"abc<Enter>", 0},
        {"<Enter>", 0},
        {"15 <Enter>", 0},
        {" 15<Enter>", 15},
        {"19<BS><BS>12<Enter>", 12},
    };
    for (const Case& k : cases) {
        CartixConfig c = Ask(std::string("n002") + k.typed);
        EXPECT_EQ(c.Volume, k.volume) << k.typed;
        EXPECT_FALSE(c.SoundOn);
    }
}

TEST_F(QuestionnaireTest, SavesTheAnswersWithTheDefaultPathsOrTheEmulatorAlongThePath) {
    Tree.Write('C', "EMU/VGB-DOS.EXE", "emulator");
    Tree.MakeDir('C', "GAMES");
    struct Case {
        const char* path;
        const char* emulator;
    };
    const Case cases[] = {
        {"", "c:\\util\\vgb-dos.exe"},
        {"C:\\NONE;C:\\GAMES", "c:\\util\\vgb-dos.exe"},
        {"C:\\NONE;EMU", "C:\\EMU\\vgb-dos.exe"},
    };
    for (const Case& k : cases) {
        setenv("DOS_PATH", k.path, 1);
        CartixConfig c =
            Ask("N123"
                "4<Enter>");
        CartixConfig expected;
        expected.VerboseLevel = 1;
        expected.VideoMode = 2;
        expected.StereoType = 3;
        expected.Volume = 4;
        expected.PkzipPath = "c:\\util\\pkzip.exe";
        expected.PkunzipPath = "c:\\util\\pkunzip.exe";
        expected.EmulatorPath = k.emulator;
        EXPECT_EQ(c.EmulatorPath.View(), expected.EmulatorPath.View()) << k.path;
        auto bytes = EncodeConfig(expected);
        EXPECT_EQ(Tree.Read('C', "cartix.cfg"), std::string(bytes.begin(), bytes.end())) << k.path;
    }
}
}  // namespace
