// The panel's key and Ctrl-Break at each moment where the console tests for it.
#include <gtest/gtest.h>

#include "console/emulated/machine/runtime_state.h"
#include "console/platform.h"
#include "harness.h"

namespace {

TEST(Keys, AnyKeyEndsThePanelAndTheShowEndsNormally) {
    struct Case {
        const char* name;
        uint16_t keystroke;
    };
    const Case cases[] = {{"Enter", vhost::kKeyEnter},
                          {"Ctrl-C, an ordinary key here", vhost::kKeyCtrlC},
                          {"F1, no character", vhost::kKeyF1},
                          {"cursor up, no character", vhost::kKeyCursorUp}};
    for (const Case& c : cases) {
        vhost::Options options;
        options.keys.push_back({8'000'000, c.keystroke});
        const vhost::Outcome outcome = vhost::Run(options);
        EXPECT_FALSE(outcome.stalled_at_key_wait) << c.name;
        EXPECT_EQ(0, outcome.exit_code) << c.name;
        test::ExpectScreen("closing");
        EXPECT_TRUE(emu::KeyboardEmpty()) << c.name;
        EXPECT_EQ("", outcome.standard_output) << c.name;
    }
}

TEST(Keys, KeysAfterTheFirstStayUnreadForWhateverRunsNext) {
    vhost::Options options;
    options.keys = {{100'000, 0x1E61}, {200'000, 0x3062}, {4'000'000, 0x2E63}};  // a, b, then c after the wait
    const vhost::Outcome outcome = vhost::Run(options);
    EXPECT_EQ(0, outcome.exit_code);
    ASSERT_FALSE(emu::KeyboardEmpty());
    EXPECT_EQ(0x3062, emu::PopKeystroke());
    EXPECT_EQ(0x2E63, emu::PopKeystroke());
    EXPECT_TRUE(emu::KeyboardEmpty());
}

TEST(Keys, AnExtendedKeyGivesZeroThenItsScanCodeAndTheBreakKeystroke3) {
    vhost::Options options;
    // The empty keystroke the BIOS stores for Ctrl-Break, here without the
    // interrupt that sets the break flag.
    options.keys = {{0, vhost::kKeyF1}, {0, 0x0000}, {0, vhost::kKeyEnter}};
    vhost::Prepare(options);
    uint8_t characters[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    vhost::Call([&] {
        StartConsole();
        for (uint8_t& character : characters) character = WaitForKey();
    });
    EXPECT_EQ(0, characters[0]);
    EXPECT_EQ(0x3B, characters[1]);
    EXPECT_EQ(3, characters[2]);
    EXPECT_EQ(0x0D, characters[3]);
}

// Where "^C" lands, in which colour, and what stays on the screen.
struct BreakCase {
    const char* moment;
    uint64_t break_at_us;
    uint8_t column, row;  // of the "^C"
    uint8_t attribute;
    bool cursor_visible;
    const char* row_before_caret;  // what the row holds left of "^C"
};

class CtrlBreak : public ::testing::TestWithParam<BreakCase> {};

const uint64_t kInTheLastWait = ~0ull;  // 20 ms into the closing screen's 50 ms

TEST_P(CtrlBreak, EndsWithCaretCAtTheNextTestAndExitCode255) {
    const BreakCase& c = GetParam();
    vhost::Options options;
    options.keys = {{10'000'000, vhost::kKeyEnter}, {10'000'001, vhost::kKeySpace}};
    uint64_t break_at_us = c.break_at_us;
    if (break_at_us == kInTheLastWait) break_at_us = vhost::Run(options).end_us - 30'000;
    options.breaks_us.push_back(break_at_us);
    const vhost::Outcome outcome = vhost::Run(options);
    ASSERT_FALSE(outcome.stalled_at_key_wait);
    EXPECT_EQ(255, outcome.exit_code);
    EXPECT_EQ("", outcome.standard_output);
    EXPECT_EQ("^C", test::RowText(c.row, c.column, c.column + 1));
    EXPECT_EQ(c.attribute, emu::g_machine.text[c.row - 1][c.column - 1].attribute);
    EXPECT_EQ(c.attribute, emu::g_machine.text[c.row - 1][c.column].attribute);
    if (c.column > 1) {
        EXPECT_EQ(c.row_before_caret, test::RowText(c.row, 1, c.column - 1));
    }
    // The line end after "^C".
    EXPECT_EQ(0, emu::g_machine.cursor_column);
    EXPECT_EQ(c.row, emu::g_machine.cursor_row);
    EXPECT_EQ(c.cursor_visible, test::CursorVisible());
    // Typed-ahead keys are thrown away, and the vector is put back.
    EXPECT_TRUE(emu::KeyboardEmpty());
    EXPECT_FALSE(emu::g_machine.break_vector_hooked);
    EXPECT_FALSE(emu::g_run_time.break_flag);
}

const uint64_t kOpeningEnd = 913'159;

INSTANTIATE_TEST_SUITE_P(Moments, CtrlBreak,
                         ::testing::Values(
                             // During the opening darkening: the credit's first text is the next write.
                             BreakCase{"opening darkening", 400'000, 41, 11, 0x07, false,
                                       "                                code by "},
                             // During the credit's hold: the darkening and reset still run; the
                             // panel's top border is the next write.
                             BreakCase{"credit wait", kOpeningEnd + 500'000, 1, 5, 0x07, false, ""},
                             // During the darkening that the key at 10 s starts: the name is
                             // written whole, line end included, before the test finds the flag.
                             BreakCase{"darkening after the panel", 10'300'000, 1, 12, 0x0F, false, ""},
                             // At the key wait: the break's empty keystroke ends the wait.
                             BreakCase{"key wait", 5'000'000, 1, 21, 0x07, false, ""},
                             // In the last 50 ms: found when the output is closed, after the cursor is shown.
                             BreakCase{"last 50 ms", kInTheLastWait, 1, 3, 0x07, true, ""}),
                         [](const ::testing::TestParamInfo<BreakCase>& param) {
                             std::string name = param.param.moment;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(CtrlBreakDuringTheCreditWait, LeavesOnlyThePanelsFirstRowOnTheBlackScreen) {
    vhost::Options options;
    options.breaks_us.push_back(kOpeningEnd + 500'000);
    vhost::Run(options);
    test::ExpectScreen("break_credit_wait");
}

TEST(CtrlBreakAtTheKeyWait, LeavesThePanelWhole) {
    vhost::Options options;
    options.breaks_us.push_back(5'000'000);
    vhost::Run(options);
    // The panel at its wait, and below it "^C" and the line end after it.
    test::Screen expected = test::GoldenScreen("panel");
    expected.PutText(1, 21, "^C").Cursor(1, 22);
    test::ExpectScreen(expected, test::CurrentScreen(), "panel after the break");
}

}  // namespace
