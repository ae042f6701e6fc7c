// The identification switch over command tails, the argument services, and a
// console write that fails.
#include <gtest/gtest.h>

#include "console/emulated/machine/runtime_state.h"
#include "console/platform.h"
#include "harness.h"
#include "identify/identify.h"

namespace {

// The text is 22 characters, 23 with its terminator, so a start column plus `sizeof kLine - 2` is
// the line's last column: 5 + 21 = 26.
const char kLine[] = "- mireway board ad 1.0";

struct SwitchCase {
    const char* name;
    std::string tail;
    bool identifies;
};

TEST(IdentificationSwitch, WritesItsLineOnlyWhenTheLastArgumentIsExactlySlashHash) {
    // A3h is 23h, the code of '#', with the top bit set, so a comparison that dropped that bit
    // would take it for the switch. 124 letters, a blank and the switch make exactly 127
    // characters; with 125 letters the cut leaves a lone '/'.
    const SwitchCase cases[] = {
        {"no arguments", "", false},
        {"separators only", " \t \x01\x1f ", false},
        {"the switch alone", "/#", true},
        {"last of several", "one two /#", true},
        {"blanks and tabs around it", " \t/#\t ", true},
        {"control characters separate too", "x\x10/#\x1f", true},
        {"twice, apart", "/# /#", true},
        {"followed by another argument", "/# x", false},
        {"a character after it", "/#x", false},
        {"a character before it", "x/#", false},
        {"twice without a separator", "/#/#", false},
        {"reversed", "#/", false},
        {"a look-alike above 7Fh", "/\xA3", false},
        {"quoted", "\"/#\"", false},
        // DOS hands over at most 127 characters, and every platform cuts there.
        {"ending at the 127th character", std::string(124, 'a') + " /#", true},
        {"its '#' past the 127th character", std::string(125, 'a') + " /#", false},
        {"past the 127th character", std::string(200, 'a') + " /#", false},
    };
    for (const SwitchCase& c : cases) {
        vhost::Options options = test::OrdinaryRun();
        options.command_tail = c.tail;
        // Dots fill the screen, so where no line is written the 22 cells read back are still dots.
        options.prepare = [] { test::FillScreen('.', 0x1E, 5, 7); };
        std::string found;
        options.on_wait = [&](emu::WaitKind, uint64_t now, uint64_t) {
            // Row 7 is read at the first wait with the clock still at 0. `found` is then filled,
            // so what is drawn later cannot change the result.
            if (now == 0 && found.empty()) found = test::RowText(7, 5, 5 + sizeof kLine - 2);
        };
        const vhost::Outcome outcome = vhost::Run(options);
        EXPECT_EQ(0, outcome.exit_code) << c.name;
        EXPECT_EQ(c.identifies ? std::string(kLine) : std::string(sizeof kLine - 1, '.'), found) << c.name;
    }
}

TEST(IdentificationSwitch, WritesAtTheCursorAsFoundInTheStartColourThenALineEnd) {
    vhost::Options options;
    options.command_tail = "/#";
    options.prepare = [] { test::FillScreen(' ', 0x9A, 3, 25); };  // bottom row, blink set
    // Prepare and Call run just these two steps in place of the whole program, so nothing later
    // overwrites the screen and cursor checked below.
    vhost::Prepare(options);
    vhost::Call([] {
        StartConsole();
        CheckIdentificationSwitch();
    });
    // The line end on row 25 scrolls the screen up by one row.
    EXPECT_EQ(kLine, test::RowText(24, 3, 3 + sizeof kLine - 2));
    // The line went out on row 25 and moved up to row 24, index 23. Its attribute is the 9Ah found
    // there without bit 7, the blink bit.
    EXPECT_EQ(0x1A, emu::g_machine.text[23][2].attribute);
    EXPECT_EQ((emu::Cell{' ', 0x1A}), emu::g_machine.text[24][0]);
    EXPECT_EQ(0, emu::g_machine.cursor_column);
    EXPECT_EQ(24, emu::g_machine.cursor_row);
}

TEST(Arguments, SplitTheTailAtEveryByteUpTo20hWithoutQuoting) {
    vhost::Options options;
    // FFh and FEh are negative as signed characters and would then fall below 20h, yet they must
    // count as part of an argument. Quotes are ordinary characters, so the quoted phrase becomes
    // two arguments.
    options.command_tail = "  one\t\"two three\"\x01/a/b  \xFF\xFE ";
    options.program_path = "C:\\BOARD\\MIREWAY.COM";
    vhost::Prepare(options);
    ASSERT_EQ(5u, ArgumentCount());
    const char* expected[] = {"C:\\BOARD\\MIREWAY.COM", "one", "\"two", "three\"", "/a/b", "\xFF\xFE", "", ""};
    // Argument 0 is the program path and is not counted; 6 and 7 lie past the count of 5 and give
    // empty text.
    for (uint32_t n = 0; n < 8; ++n) {
        const Text text = ArgumentText(n);
        EXPECT_EQ(expected[n], std::string(text.chars, text.length)) << "argument " << n;
    }
}

TEST(Arguments, SeeOnlyTheTails127CharactersAndAtMost255OfThePath) {
    vhost::Options options;
    // The cut at 127 leaves the 'a', a blank and 125 of the x's, so the final 'b' is gone.
    options.command_tail = "a " + std::string(300, 'x') + " b";
    options.program_path = std::string(400, 'p');
    vhost::Prepare(options);
    EXPECT_EQ(2u, ArgumentCount());
    EXPECT_EQ(125, ArgumentText(2).length);
    EXPECT_EQ(0, ArgumentText(3).length);
    EXPECT_EQ(255, ArgumentText(0).length);
}

TEST(FailingWrite, EndsWithTheRunTimeErrorReportAndItsCodeAsExitCode) {
    struct Case {
        const char* name;
        std::string tail;
        uint32_t failing_write;
        uint16_t io_result;
        const char* report;
        uint8_t exit_code;
        bool presentation_began;
    };
    // The offset in the report is the failing write's number in hex: write 45 gives 002D. Of the
    // code 1F0h only F0h is left, 240, in the report and the exit code alike.
    const Case cases[] = {
        {"the credit's first text", "", 1, 101, "Runtime error 101 at 0000:0001.\r\n", 101, true},
        {"the closing line's last write", "", 45, 162, "Runtime error 162 at 0000:002D.\r\n", 162, true},
        {"the identification line", "/#", 1, 5, "Runtime error 005 at 0000:0001.\r\n", 5, false},
        {"a code above 255 keeps its low byte", "", 3, 0x1F0, "Runtime error 240 at 0000:0003.\r\n", 240, true},
    };
    for (const Case& c : cases) {
        vhost::Options options = test::OrdinaryRun();
        options.command_tail = c.tail;
        options.failing_write = c.failing_write;
        options.failing_io_result = c.io_result;
        int retrace_waits = 0;
        options.on_wait = [&](emu::WaitKind kind, uint64_t, uint64_t) {
            if (kind == emu::WaitKind::kRetrace) ++retrace_waits;
        };
        const vhost::Outcome outcome = vhost::Run(options);
        EXPECT_EQ(c.report, outcome.standard_output) << c.name;
        EXPECT_EQ(c.exit_code, outcome.exit_code) << c.name;
        EXPECT_EQ(c.presentation_began, retrace_waits > 0) << c.name;
        EXPECT_FALSE(emu::g_machine.break_vector_hooked) << c.name;
    }
}

// The identification line, then the show's 45 writes: whichever fails, its
// own check ends the program, so the report names that write and nothing is
// written after it.
TEST(FailingWrite, EachWriteIsCheckedBeforeTheNext) {
    // A run without a failure counts the writes first; the loop then changes just the two failure
    // fields.
    vhost::Options options = test::OrdinaryRun();
    options.command_tail = "/#";
    vhost::Run(options);
    const uint32_t writes = emu::g_run_time.console_writes;
    ASSERT_EQ(46u, writes);
    for (uint32_t n = 1; n <= writes; ++n) {
        options.failing_write = n;
        // The codes run from 101 to 146: a different one for each write, and below 256, so the
        // exit code equals it uncut.
        options.failing_io_result = static_cast<uint16_t>(100 + n);
        const vhost::Outcome outcome = vhost::Run(options);
        char report[40];
        snprintf(report, sizeof report, "Runtime error %03u at 0000:%04X.\r\n", 100 + n, n);
        EXPECT_EQ(report, outcome.standard_output) << "write " << n;
        EXPECT_EQ(100 + n, outcome.exit_code) << "write " << n;
        EXPECT_EQ(n, emu::g_run_time.console_writes) << "write " << n << ": a later write happened";
    }
}

TEST(FailingWrite, TheFailedTextNeverReachesTheScreen) {
    vhost::Options options = test::OrdinaryRun();
    options.failing_write = 2;  // "korvath"
    options.failing_io_result = 101;
    vhost::Run(options);
    // The first write's text stands, and the cells after it up to column 47 are blank.
    EXPECT_EQ("code by        ", test::RowText(11, 33, 47));
}

}  // namespace
