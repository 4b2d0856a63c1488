// Unit test support: each test gets a fresh temporary drive tree (C: at
// least), a clean program state and the headless console with a key script.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "control/driver.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "progress/state.h"
#include "support/e2e.h"

class DosTest : public ::testing::Test {
protected:
    DriveTree Tree;

    void SetUp() override {
        Tree.AddDrive('C');
        StartOn("");
    }
    void TearDown() override {
        ConsoleStop();
        ResetProgramState();
        DosReset();
    }
    // Maps the drives added so far again, resets the state and starts the
    // headless console with `keys` as its script.
    void StartOn(const std::string& keys) {
        setenv("CARTIX_DRIVES", Tree.Mapping().c_str(), 1);
        setenv("CARTIX_CONSOLE", "headless", 1);
        setenv("CARTIX_KEYS", keys.c_str(), 1);
        unsetenv("CARTIX_KEYS_FILE");
        unsetenv("CARTIX_SCREEN");
        unsetenv("CARTIX_SCREEN_LOG");
        ConsoleStop();
        ResetProgramState();
        DosReset();
        std::string message;
        ASSERT_TRUE(DosStartUp(message)) << message;
        ConsoleStart();
    }
    // The glyphs of screen row `row` (1-based) as code page 437 bytes.
    std::string ScreenRow(int row) const {
        std::string s;
        for (int x = 1; x <= ScreenColumns; ++x) s += static_cast<char>(ScreenCell(x, row) & 0xFF);
        return s;
    }
    std::uint8_t ScreenAttr(int x, int y) const { return static_cast<std::uint8_t>(ScreenCell(x, y) >> 8); }
};
