// The mouse layer over the console's driver: detection, reads in text cells,
// placing and confining the pointer, and working without a driver.
#include <cstdlib>

#include "platform/console.h"
#include "support/unit.h"
#include "textui/mouse.h"

namespace {

// Drives the mouse layer with a scripted console: the text given to StartOn holds the clicks and
// moves, and each KeyPressed takes the next one. MouseState is shared by all tests, so SetUp
// clears it. Two tests also have the console dump its screen to a file in the test's tree, then
// check the pointer recorded there.
class MouseTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        MouseState = MouseStateRecord{};
    }
    void TearDown() override {
        DosTest::TearDown();
        unsetenv("CARTIX_MOUSE");
        unsetenv("CARTIX_SCREEN");
    }
    std::string Dumped() {
        std::string path = Tree.Root + "/screen";
        // The console is stopped before its dump is read, so this belongs at the end of a test.
        ConsoleStop();
        return ParseDump(ReadHostFile(path)).Mouse;
    }
    void StartDumping(const std::string& keys) {
        StartOn(keys);
        // StartOn has already started the console, so it is stopped and started again to run with
        // CARTIX_SCREEN set from the beginning.
        ConsoleStop();
        setenv("CARTIX_SCREEN", (Tree.Root + "/screen").c_str(), 1);
        ConsoleStart();
    }
};

TEST_F(MouseTest, ResetFindsTheDriverAndThePointerReadsAsTheCellItWasMovedTo) {
    EXPECT_FALSE(MouseState.MousePresent);
    MouseReset();
    EXPECT_TRUE(MouseState.MousePresent);
    EXPECT_FALSE(MouseState.MouseVisible);
    EXPECT_EQ(MouseColumn(), 40);
    EXPECT_EQ(MouseRow(), 12);
    MouseMoveTo(33, 15);
    EXPECT_EQ(MouseColumn(), 33);
    EXPECT_EQ(MouseRow(), 15);
    MouseReading reading = ConsoleMouseRead();
    EXPECT_EQ(reading.Column, 33);
    EXPECT_EQ(reading.Row, 15);
}

TEST_F(MouseTest, LimitsKeepThePointerOnTheButtonPanel) {
    StartOn("<Click 70 24><Click 0 0><Move 45 16>");
    MouseReset();
    MouseMoveTo(32, 15);
    MouseLimit(32, 15, 59, 17);
    struct {
        bool Down;
        int Column, Row;
    } expected[] = {{true, 59, 17}, {true, 32, 15}, {false, 45, 16}};
    for (auto& e : expected) {
        // The click at 70,24 is held to the limit 59,17 and the one at 0,0 to 32,15; the move to
        // 45,16 lies inside and stays.
        KeyPressed();
        EXPECT_EQ(MouseLeftDown(), e.Down);
        EXPECT_EQ(MouseRow(), e.Row);
        EXPECT_EQ(MouseColumn(), e.Column);
        // A press is reported once, so a second read finds the button up.
        EXPECT_FALSE(MouseLeftDown());
    }
    MouseMoveTo(0, 0);
    EXPECT_EQ(MouseColumn(), 32);
    EXPECT_EQ(MouseRow(), 15);
}

TEST_F(MouseTest, ShowHideAndASecondResetHidesAgain) {
    StartDumping("");
    MouseReset();
    MouseShow();
    EXPECT_TRUE(MouseState.MouseVisible);
    MouseHide();
    EXPECT_FALSE(MouseState.MouseVisible);
    MouseShow();
    MouseReset();
    EXPECT_FALSE(MouseState.MouseVisible);
    EXPECT_TRUE(MouseState.MousePresent);
    EXPECT_EQ(Dumped(), "hidden 40 12");
}

TEST_F(MouseTest, WithoutADriverEveryReadIsZeroAndShowingDoesNothing) {
    // Set before the console starts and before the reset looks for a driver.
    setenv("CARTIX_MOUSE", "none", 1);
    StartDumping("<Click 40 16>");
    MouseReset();
    EXPECT_FALSE(MouseState.MousePresent);
    MouseShow();
    EXPECT_FALSE(MouseState.MouseVisible);
    MouseMoveTo(40, 16);
    MouseLimit(32, 15, 59, 17);
    KeyPressed();
    EXPECT_FALSE(MouseLeftDown());
    EXPECT_EQ(MouseColumn(), 0);
    EXPECT_EQ(MouseRow(), 0);
    EXPECT_EQ(Dumped(), "hidden 0 0");
}

}  // namespace
