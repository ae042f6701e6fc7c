// The emulated VGA itself: its mode-3 defaults, its ports and its frame clock,
// each against a formula of its own.
#include <gtest/gtest.h>

#include "console/emulated/machine/machine.h"
#include "console/platform.h"
#include "harness.h"

namespace {

// The cell and the two palette entries are spoiled first, so the defaults checked below must come
// from the mode set and not be left over from power-on.
TEST(Machine, ModeSetLoadsTheEgaSetIntoTheDacAndBlanksTheScreen) {
    emu::PowerOn();
    emu::g_machine.text[3][4] = {'x', 0x1F};
    emu::g_machine.dac.entries[7] = {1, 2, 3};
    emu::g_machine.dac.entries[200] = {9, 9, 9};
    emu::SetMode3();
    // Entry 20 is 010100 in binary: bit 2 gives red 42, bit 4 gives green 21, blue stays 0, which
    // is brown. Entries from 64 up must be black, hence the spoiled entry 200.
    for (int i = 0; i < 256; ++i) {
        // rgbRGB: the lower-case bits are the weak third, the upper the strong two thirds.
        const int r = i < 64 ? 42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1) : 0;
        const int g = i < 64 ? 42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1) : 0;
        const int b = i < 64 ? 42 * (i & 1) + 21 * ((i >> 3) & 1) : 0;
        const emu::Rgb6 e = emu::g_machine.dac.entries[i];
        EXPECT_EQ((emu::Rgb6{uint8_t(r), uint8_t(g), uint8_t(b)}), e) << "entry " << i;
    }
    // Colour 6 goes to entry 20 for brown, and colours 8 to 15 go to 56 to 63, where the three
    // weak bits are set and add 21 to every component.
    const uint8_t map[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(map[c], emu::g_machine.attribute_map[c]);
    for (const auto& row : emu::g_machine.text)
        for (const emu::Cell& cell : row) ASSERT_TRUE(cell.character == ' ' && cell.attribute == 0x07);
    EXPECT_EQ(0, emu::g_machine.cursor_column);
    EXPECT_EQ(0, emu::g_machine.cursor_row);
    EXPECT_EQ(0x06, emu::g_machine.cursor_start);
    EXPECT_EQ(0x07, emu::g_machine.cursor_end);
}

TEST(Machine, TextColoursThroughTheMapGiveTheSixteenPcColours) {
    emu::PowerOn();
    const emu::Rgb6 expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(expected[c], emu::TextColour(c)) << "colour " << int(c);
    // With bit 7 taken as blink, the background is bits 4 to 6, here 4, so dark red {42, 0, 0} and
    // not the bright colour 12.
    emu::g_machine.text[0][0].attribute = 0xCF;  // blink, red background, white
    const emu::VisibleColours cell = emu::CellColours(0, 0);
    EXPECT_EQ((emu::Rgb6{63, 63, 63}), cell.foreground);
    EXPECT_EQ((emu::Rgb6{42, 0, 0}), cell.background);
}

TEST(Machine, DacPortsMoveTheirIndexAfterThreeComponentsAndKeepSixBits) {
    emu::PowerOn();
    emu::WritePort(0x3C8, 10);
    // Six writes fill entries 10 and 11 without setting the index again; 0xC4 loses its top two
    // bits and is stored as 4.
    for (uint8_t v : {1, 2, 3, 0xC4, 5, 6}) emu::WritePort(0x3C9, v);
    EXPECT_EQ((emu::Rgb6{1, 2, 3}), emu::g_machine.dac.entries[10]);
    EXPECT_EQ((emu::Rgb6{4, 5, 6}), emu::g_machine.dac.entries[11]);
    emu::WritePort(0x3C7, 11);
    EXPECT_EQ(4, emu::ReadPort(0x3C9, 0));
    EXPECT_EQ(5, emu::ReadPort(0x3C9, 0));
    EXPECT_EQ(6, emu::ReadPort(0x3C9, 0));
    // The counters go by whole entries: three component reads count as one.
    EXPECT_EQ(1u, emu::g_machine.dac.reads[11]);
    EXPECT_EQ(1u, emu::g_machine.dac.writes[10]);
    EXPECT_EQ(1u, emu::g_machine.dac.writes[11]);
}

TEST(Machine, RetraceStartsEveryFrameOf800By449DotClocksAndLastsTwoLines) {
    // 25.175 MHz / (800 * 449) = 70.086 Hz.
    for (uint64_t frame : {0ull, 1ull, 2ull, 63ull, 64ull, 70086ull}) {
        // Multiplying before dividing keeps the fraction until the end, where it is cut off: frame
        // 64 starts at 913159.88 us, so 913159.
        const uint64_t start = frame * 800 * 449 * 1000000 / 25175000;
        EXPECT_EQ(start, emu::FrameStartUs(frame));
        EXPECT_EQ(frame, emu::FrameAt(start));
        EXPECT_TRUE(emu::InRetrace(start));
        // Two lines are 1600 dots, or 63.55 us, counted from the truncated start: 63 is still
        // inside, 64 is past it.
        EXPECT_TRUE(emu::InRetrace(start + 63));
        EXPECT_FALSE(emu::InRetrace(start + 64));
        // Frame 0 has no microsecond before it, so time 0 is checked again there.
        EXPECT_EQ(start == 0 ? 0 : frame - 1, emu::FrameAt(start == 0 ? 0 : start - 1));
    }
    EXPECT_EQ(913159u, emu::FrameStartUs(64));  // 64 frames: 913.16 ms
    EXPECT_EQ(0x08, emu::ReadPort(0x3DA, emu::FrameStartUs(5) + 10));
    EXPECT_EQ(0x00, emu::ReadPort(0x3DA, emu::FrameStartUs(5) + 1000));
}

// The console's writes mark their cells, blanks included, so that a host
// drawing over the screen as found knows them; a scroll carries the marks
// with the text, and the found rows moved up stay unmarked.
TEST(Machine, ConsoleWritesMarkTheirCellsAndAScrollMovesTheMarks) {
    vhost::Options options;
    options.prepare = [] { test::FillScreen('.', 0x1E, 1, 25); };
    vhost::Prepare(options);
    const auto marked = [](int row, int column) { return emu::g_machine.written[row - 1][column - 1]; };
    vhost::Call([] {
        StartConsole();
        WriteText("- a b");
    });
    // The five characters land on the bottom row, and the blanks in columns 2 and 4 must be marked
    // too.
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(column <= 5, marked(25, column)) << column;
    vhost::Call([] { WriteLine(" c"); });  // the line end scrolls
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(column <= 7, marked(24, column)) << "moved up, column " << column;
        EXPECT_TRUE(marked(25, column)) << "blanked by the scroll, column " << column;
        EXPECT_FALSE(marked(23, column)) << "found, column " << column;
    }
    // Row 24, column 11 lies beyond the seven written cells, so it still shows the found dot,
    // moved up from row 25.
    EXPECT_EQ('.', emu::g_machine.text[23][10].character);
    vhost::Call([] { ClearScreen(); });
    // Column 80 was still unmarked on rows 1 to 24, so the marks there come from the clear.
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(marked(row, 80)) << row;
}

}  // namespace
