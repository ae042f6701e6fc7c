// SetColour's attribute rules, the two cursor shapes and where the console
// puts the cursor.
#include <gtest/gtest.h>

#include "console/emulated/machine/runtime_state.h"
#include "console/platform.h"
#include "effects/effects.h"
#include "harness.h"

namespace {

// The foreground's low four bits and the background's low three make up the colour: 17 gives 01h
// with the blink bit 80h added, and a background of 9 counts as 1, so 7 on 9 is 17h.
TEST(SetColour, GivesTheAttributeWhateverTheAttributeHeldBefore) {
    struct Case {
        uint8_t foreground, background, attribute;
    };
    const Case cases[] = {
        {7, 0, 0x07},    {15, 0, 0x0F}, {3, 0, 0x03}, {8, 0, 0x08},  // the script's four
        {17, 0, 0x81},   {16, 0, 0x80},                              // above 15: low bits and blink
        {7, 9, 0x17},    {7, 8, 0x07},                               // background: low three bits
        {0xFF, 7, 0xFF}, {0, 0, 0x00},
    };
    // A bit kept from the old attribute would show here: 0 on 0 after FFh still has to give 00h.
    for (uint8_t before : {0x00, 0x7F, 0x80, 0xFF}) {
        for (const Case& c : cases) {
            emu::g_run_time.text_attribute = before;
            SetColour(c.foreground, c.background);
            EXPECT_EQ(c.attribute, emu::g_run_time.text_attribute)
                << "SetColour(" << int(c.foreground) << ", " << int(c.background) << ") after " << std::hex
                << int(before);
        }
    }
}

TEST(SetColour, ChangesOnlyLaterTextAndClears) {
    vhost::Prepare({});
    vhost::Call([] {
        StartConsole();
        SetColour(17, 0);  // blinking blue
        WriteText("a");
        SetColour(14, 1);  // the blink bit goes again
        WriteText("b");
    });
    EXPECT_EQ(0x81, emu::g_machine.text[0][0].attribute);
    EXPECT_EQ(0x1E, emu::g_machine.text[0][1].attribute);
    // No SetColour comes before this clear, so the 1Eh in the bottom right cell, which no text
    // reached, is the colour left in force by the call above.
    vhost::Call([] { ClearScreen(); });
    EXPECT_EQ((emu::Cell{' ', 0x1E}), emu::g_machine.text[24][79]);
}

TEST(Cursor, HideAndShowSetTheBiosShapesAndAModeSetShowsItAgain) {
    vhost::Prepare({});
    HideCursor();
    HideCursor();
    EXPECT_EQ(0x26, emu::g_machine.cursor_start);
    EXPECT_EQ(0x07, emu::g_machine.cursor_end);
    EXPECT_FALSE(test::CursorVisible());
    ShowCursor();
    EXPECT_EQ(0x05, emu::g_machine.cursor_start);
    EXPECT_EQ(0x06, emu::g_machine.cursor_end);
    EXPECT_TRUE(test::CursorVisible());
    HideCursor();
    ResetTextMode();
    EXPECT_TRUE(test::CursorVisible());
    EXPECT_EQ(0x06, emu::g_machine.cursor_start);
}

TEST(Cursor, MoveCursorOutsideTheScreenLeavesItAndClearScreenHomesIt) {
    struct Case {
        uint8_t column, row;
        uint8_t to_column, to_row;  // from 1
    };
    // Positions run from 1 to 80 and 1 to 25; with either one out of range the cursor must stay at
    // 10, 12, where the first move put it.
    const Case cases[] = {{80, 25, 80, 25}, {1, 1, 1, 1},    {0, 5, 10, 12},    {81, 5, 10, 12},
                          {5, 0, 10, 12},   {5, 26, 10, 12}, {255, 255, 10, 12}};
    vhost::Prepare({});
    for (const Case& c : cases) {
        vhost::Call([&] {
            StartConsole();
            MoveCursor(10, 12);
            MoveCursor(c.column, c.row);
        });
        EXPECT_EQ(c.to_column, emu::g_machine.cursor_column + 1) << int(c.column) << ", " << int(c.row);
        EXPECT_EQ(c.to_row, emu::g_machine.cursor_row + 1) << int(c.column) << ", " << int(c.row);
    }
    // The last case left the cursor at column 10, row 12, so homing it is a real move.
    vhost::Call([] { ClearScreen(); });
    EXPECT_EQ(0, emu::g_machine.cursor_column);
    EXPECT_EQ(0, emu::g_machine.cursor_row);
}

TEST(Cursor, StaysHiddenFromTheOpeningToTheEnd) {
    vhost::Options options = test::OrdinaryRun();
    // Set at a wait and not cleared again, so a single glimpse of the cursor during the run fails
    // the test.
    bool shown_while_waiting = false;
    options.on_wait = [&](emu::WaitKind, uint64_t now, uint64_t) {
        // Only the opening darkening runs with the cursor as found.
        if (now >= emu::FrameStartUs(64) && test::CursorVisible()) shown_while_waiting = true;
    };
    const vhost::Outcome outcome = vhost::Run(options);
    EXPECT_FALSE(shown_while_waiting);
    EXPECT_EQ(0, outcome.exit_code);
    EXPECT_TRUE(test::CursorVisible());
}

}  // namespace
