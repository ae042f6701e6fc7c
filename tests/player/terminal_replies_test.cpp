// The start-up replies taken in, and the machine's cursor placed from the
// terminal's.
#include <gtest/gtest.h>
#include <string.h>

#include "console/emulated/hosts/player/terminal_replies.h"
#include "console/emulated/posix/show_stats.h"

namespace {

using terminal::InputKind;

// Zeroes the whole event before setting its kind, so a field the test leaves alone reads as 0. The
// colour checks below rely on this: they fill one channel and expect the other two to come out 0.
terminal::InputEvent Reply(InputKind kind) {
    terminal::InputEvent event;
    memset(&event, 0, sizeof event);
    event.kind = kind;
    return event;
}

// One replies and one palette carry through every step, so the order matters: each step sets again
// the flag an earlier one cleared, and the window is closed last because palette answers count for
// nothing after it.
TEST(Replies, EachAnswerEndsWhatItAnswersAndPaletteAnswersCountOnlyInTheWindow) {
    terminal::TerminalReplies replies;
    terminal::FoundPalette palette;
    terminal::ClearReplies(replies);
    terminal::ClearFoundPalette(palette);
    // Raised by hand, as if the cursor question had been asked; without it the later check that
    // the report lowers the flag would prove nothing.
    replies.expected.cursor_report_expected = true;

    terminal::InputEvent report = Reply(InputKind::kCursorReport);
    report.row = 30;
    report.column = 7;
    terminal::TakeReply(replies, palette, report);
    EXPECT_TRUE(replies.cursor_reported);
    EXPECT_EQ(30, replies.cursor_row);
    EXPECT_EQ(7, replies.cursor_column);
    EXPECT_FALSE(replies.expected.cursor_report_expected);

    // Raised again because the report has just cleared it. A device attributes answer must lower
    // it too, so a terminal that skips the cursor question leaves no report awaited.
    replies.expected.cursor_report_expected = true;
    terminal::TakeReply(replies, palette, Reply(InputKind::kDeviceAttributes));
    EXPECT_TRUE(replies.attributes_answered);
    EXPECT_FALSE(replies.expected.cursor_report_expected);

    // In a mode report 0 means the mode is unknown, 4 permanently off and 2 off but switchable. Of
    // these only 2026 with 2 offers synchronized output; 2025 with 1 is another mode, though set.
    const struct {
        uint16_t mode;
        uint8_t value;
        bool synchronized;
    } modes[] = {{2026, 0, false}, {2026, 4, false}, {2025, 1, false}, {2026, 2, true}};
    for (const auto& m : modes) {
        // Cleared for each row, so a true can come only from that row's own report.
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
    // A fresh entry, since 3 is already known and could not show whether the late answer was
    // dropped.
    colour.palette_index = 4;
    terminal::TakeReply(replies, palette, colour);
    EXPECT_FALSE(palette.known[4]) << "a palette answer after the window";
}

// Entries 16 and 17 share their indices with the foreground's and the
// background's slots: only OSC 10 is the foreground, only OSC 11 the
// background, and only entries 0-15 were asked for. A report beyond the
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
    EXPECT_FALSE(palette.known[terminal::kBackgroundSlot]) << "an entry beyond 15 taken as the background";
    terminal::InputEvent foreground = Reply(InputKind::kForegroundReply);
    // Green alone here and red alone for the background, so a mix-up of the two slots shows. The
    // 16-bit value is scaled to 0-63: 0xD0D0 is 53456, and 53456 * 63 / 65535 gives 51, where
    // keeping the top six bits would give 52.
    foreground.rgb16[1] = 0xD0D0;
    terminal::TakeReply(replies, palette, foreground);
    EXPECT_TRUE(palette.known[terminal::kForegroundSlot]);
    EXPECT_FALSE(palette.known[terminal::kBackgroundSlot]) << "the foreground's answer taken as the background";
    terminal::InputEvent background = Reply(InputKind::kBackgroundReply);
    background.rgb16[0] = 0xFFFF;
    terminal::TakeReply(replies, palette, background);
    EXPECT_TRUE(palette.known[terminal::kBackgroundSlot]);
    EXPECT_EQ((emu::Rgb6{63, 0, 0}), palette.found[terminal::kBackgroundSlot]);
    EXPECT_EQ((emu::Rgb6{0, 51, 0}), palette.found[terminal::kForegroundSlot])
        << "the background's answer overwrote it";

    // Row and column are limited separately: 3;200 keeps its row and becomes 3;132, while 24;132
    // is the last cell and stays.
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

// Reports count from 1, the machine's 25 by 80 screen from 0, and a reported 0 is taken as 1. Rows
// past 25 go into the offset: 40;200 gives row 24, column 79 and offset 40 - 25 = 15, the extra
// columns being dropped. Row 65535 leaves 65510, more than a signed 16-bit offset could hold.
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

}  // namespace
