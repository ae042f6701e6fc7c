// The host's pure bookkeeping: the start-up replies taken in, the machine's
// cursor placed from the terminal's, and the figures the benchmark prints.
#include <gtest/gtest.h>
#include <string.h>

#include "console/emulated/hosts/player/dumb_terminal.h"
#include "console/emulated/hosts/player/terminal_replies.h"
#include "console/emulated/posix/show_stats.h"

namespace {

using terminal::InputKind;

terminal::InputEvent Reply(InputKind kind) {
    terminal::InputEvent event;
    memset(&event, 0, sizeof event);
    event.kind = kind;
    return event;
}

TEST(Replies, EachAnswerEndsWhatItAnswersAndPaletteAnswersCountOnlyInTheWindow) {
    terminal::TerminalReplies replies;
    terminal::FoundPalette palette;
    terminal::ClearReplies(replies);
    terminal::ClearFoundPalette(palette);
    replies.expected.cursor_report_expected = true;

    terminal::InputEvent report = Reply(InputKind::kCursorReport);
    report.row = 30;
    report.column = 7;
    terminal::TakeReply(replies, palette, report);
    EXPECT_TRUE(replies.cursor_reported);
    EXPECT_EQ(30, replies.cursor_row);
    EXPECT_EQ(7, replies.cursor_column);
    EXPECT_FALSE(replies.expected.cursor_report_expected);

    replies.expected.cursor_report_expected = true;
    terminal::TakeReply(replies, palette, Reply(InputKind::kDeviceAttributes));
    EXPECT_TRUE(replies.attributes_answered);
    EXPECT_FALSE(replies.expected.cursor_report_expected);

    const struct {
        uint16_t mode;
        uint8_t value;
        bool synchronized;
    } modes[] = {{2026, 0, false}, {2026, 4, false}, {2025, 1, false}, {2026, 2, true}};
    for (const auto& m : modes) {
        replies.synchronized_output = false;
        terminal::InputEvent mode = Reply(InputKind::kModeReport);
        mode.mode = m.mode;
        mode.mode_value = m.value;
        terminal::TakeReply(replies, palette, mode);
        EXPECT_EQ(m.synchronized, replies.synchronized_output) << m.mode << ";" << int(m.value);
    }

    terminal::InputEvent colour = Reply(InputKind::kPaletteReply);
    colour.palette_index = 3;
    colour.rgb16[0] = 0xFFFF;
    terminal::TakeReply(replies, palette, colour);
    EXPECT_TRUE(palette.known[3]);
    replies.query_window_over = true;
    colour.palette_index = 4;
    terminal::TakeReply(replies, palette, colour);
    EXPECT_FALSE(palette.known[4]) << "a palette answer after the window";
}

// Entry 16 shares its index with the foreground's slot: only OSC 10 is the
// foreground, and only entries 0-15 were asked for. A report beyond the
// terminal's size is a report of its last row or column.
TEST(Replies, OnlyTheEntriesAskedForAndReportsWithinTheTerminal) {
    terminal::TerminalReplies replies;
    terminal::FoundPalette palette;
    terminal::ClearReplies(replies);
    terminal::ClearFoundPalette(palette);
    terminal::InputEvent entry = Reply(InputKind::kPaletteReply);
    for (int index : {16, 17, 255}) {
        entry.palette_index = uint8_t(index);
        entry.rgb16[0] = 0x8787;
        terminal::TakeReply(replies, palette, entry);
    }
    EXPECT_FALSE(palette.known[terminal::kForegroundSlot]) << "an entry beyond 15 taken as the foreground";
    terminal::InputEvent foreground = Reply(InputKind::kForegroundReply);
    foreground.rgb16[1] = 0xD0D0;
    terminal::TakeReply(replies, palette, foreground);
    EXPECT_TRUE(palette.known[terminal::kForegroundSlot]);

    const struct {
        uint16_t row, column, expected_row, expected_column;
    } reports[] = {{9999, 9999, 24, 132}, {24, 132, 24, 132}, {3, 200, 3, 132}, {30, 1, 24, 1}};
    for (const auto& r : reports) {
        replies.rows = 24;
        replies.columns = 132;
        replies.expected.cursor_report_expected = true;
        terminal::InputEvent report = Reply(InputKind::kCursorReport);
        report.row = r.row;
        report.column = r.column;
        terminal::TakeReply(replies, palette, report);
        EXPECT_EQ(r.expected_row, replies.cursor_row) << r.row << ";" << r.column;
        EXPECT_EQ(r.expected_column, replies.cursor_column) << r.row << ";" << r.column;
    }
}

// Plain text where nothing says escapes would be understood; a type that
// terminfo does not know keeps the escape show.
TEST(DumbTerminal, NoTermDumbOrNoCursorAddressingGetsPlainText) {
    struct Case {
        const char* term;
        bool described, cursor_addressing, dumb;
    };
    const Case cases[] = {
        {nullptr, false, false, true},        {"", false, false, true},        {"dumb", true, false, true},
        {"dumb", false, false, true},         {"glasstty", true, false, true}, {"xterm-256color", true, true, false},
        {"xterm-kitty", false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dumb, terminal::IsDumbTerminal(c.term, c.described, c.cursor_addressing))
            << (c.term ? c.term : "(unset)") << (c.described ? " described" : "");
}

TEST(FoundCursor, ClampedIntoTheScreenWithTheRowsBelowAsOffset) {
    const struct {
        uint16_t row, column;  // as reported, from 1
        int machine_row, machine_column, offset;
    } rows[] = {
        {1, 1, 0, 0, 0},     {0, 0, 0, 0, 0},       {12, 40, 11, 39, 0},      {25, 80, 24, 79, 0},
        {26, 81, 24, 79, 1}, {40, 200, 24, 79, 15}, {65535, 1, 24, 0, 65510},
    };
    for (const auto& r : rows) {
        const terminal::FoundCursor cursor = terminal::PlaceFoundCursor(r.row, r.column);
        EXPECT_EQ(r.machine_row, cursor.row) << r.row << ";" << r.column;
        EXPECT_EQ(r.machine_column, cursor.column) << r.row << ";" << r.column;
        EXPECT_EQ(r.offset, cursor.row_offset) << r.row << ";" << r.column;
    }
}

// A darkening is a run of retrace waits; what is written meanwhile is its
// cost, and what is written outside counts only to the whole show.
TEST(Figures, DarkeningsAreRunsOfRetraceWaitsWithTheirBytes) {
    posix::StatsRecorder figures{};
    posix::CountWrite(figures, 100, 0);  // before any darkening
    for (int run = 0; run < 10; ++run) {
        for (int step = 0; step < 3; ++step) {
            posix::CountRetraceWait(figures, 1000 * run + step);
            posix::CountWrite(figures, 10, 0);
            posix::CountRetracePassed(figures, 1000 * run + step + 1);
        }
        posix::EndDarkening(figures);
        posix::EndDarkening(figures);  // a second end is nothing
    }
    const posix::ShowStats& s = figures.stats;
    EXPECT_EQ(100u + 10 * 3 * 10, s.bytes_written);
    EXPECT_EQ(31u, s.frames_written);
    // Eight slots: the last takes every darkening past them.
    EXPECT_EQ(posix::kMaxDarkenings - 1, s.darkening_count);
    EXPECT_EQ(0u, s.darkenings[0].start_us);
    EXPECT_EQ(3u, s.darkenings[0].end_us);
    EXPECT_EQ(30u, s.darkenings[0].bytes);
    EXPECT_EQ(3u, s.darkenings[0].steps);
    EXPECT_EQ(3u, s.darkenings[0].frames);
    EXPECT_EQ(9003u, s.darkenings[posix::kMaxDarkenings - 1].end_us);

    posix::CountRender(figures, 0, 5000);  // nothing to draw: no render
    posix::CountRender(figures, 10, 300);
    posix::CountRender(figures, 10, 100);
    EXPECT_EQ(2u, figures.stats.renders);
    EXPECT_EQ(400u, figures.stats.render_ns_total);
    EXPECT_EQ(300u, figures.stats.render_ns_max);
}

}  // namespace
