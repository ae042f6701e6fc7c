// The Linux console's palette pieces: its map as palette entries and the
// ESC ] P string that sets one colour.
#include <gtest/gtest.h>

#include <string>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/console_palette.h"
#include "console/emulated/ansi/escapes.h"

namespace {

// GIO_CMAP as Debian's kernel 6.1 answers it at boot (read on its VGA text
// console): ANSI order, so entry 3 is the PC's brown and 4 its blue.
constexpr uint8_t kBootMap[terminal::kConsoleMapBytes] = {
    0x00, 0x00, 0x00, 0xaa, 0x00, 0x00, 0x00, 0xaa, 0x00, 0xaa, 0x55, 0x00, 0x00, 0x00, 0xaa, 0xaa,
    0x00, 0xaa, 0x00, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0x55, 0x55, 0x55, 0xff, 0x55, 0x55, 0x55, 0xff,
    0x55, 0xff, 0xff, 0x55, 0x55, 0x55, 0xff, 0xff, 0x55, 0xff, 0x55, 0xff, 0xff, 0xff, 0xff, 0xff};

TEST(ConsolePalette, TheMapIsTheSixteenEntriesInAnsiOrderAtSixteenBits) {
    uint16_t rgb16[terminal::kConsoleColours][3];
    terminal::ConsoleMapEntries(kBootMap, rgb16);
    struct Row {
        int entry;
        uint16_t red, green, blue;
    };
    const Row rows[] = {{0, 0, 0, 0},
                        {1, 0xaaaa, 0, 0},
                        {3, 0xaaaa, 0x5555, 0},
                        {4, 0, 0, 0xaaaa},
                        {7, 0xaaaa, 0xaaaa, 0xaaaa},
                        {8, 0x5555, 0x5555, 0x5555},
                        {15, 0xffff, 0xffff, 0xffff}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.red, rgb16[row.entry][0]) << row.entry;
        EXPECT_EQ(row.green, rgb16[row.entry][1]) << row.entry;
        EXPECT_EQ(row.blue, rgb16[row.entry][2]) << row.entry;
    }
    // Each 8-bit component comes back exactly from its 16 bits, so a map
    // read at start can be written back with ESC ] P as it was.
    for (int entry = 0; entry < terminal::kConsoleColours; ++entry)
        for (int component = 0; component < 3; ++component)
            EXPECT_EQ(kBootMap[3 * entry + component], rgb16[entry][component] >> 8) << entry;
}

TEST(ConsolePalette, OneColourIsSetBySevenHexDigitsAndNoTerminator) {
    struct Row {
        int entry;
        terminal::Rgb8 colour;
        const char* sent;  // empty where nothing may be sent
    };
    const Row rows[] = {
        {7, {0x20, 0x20, 0x20}, "\x1b]P7202020"},
        {10, {0x55, 0xff, 0x55}, "\x1b]Pa55ff55"},
        {15, {0xff, 0xd7, 0x00}, "\x1b]Pfffd700"},
        {0, {0, 0, 0}, "\x1b]P0000000"},
        {16, {1, 2, 3}, ""},
        {-1, {1, 2, 3}, ""},
    };
    for (const Row& row : rows) {
        std::string out = "before";
        const bool sent = terminal::AppendConsolePaletteEntry(out, row.entry, row.colour);
        EXPECT_EQ(std::string("before") + row.sent, out) << row.entry;
        EXPECT_EQ(*row.sent != '\0', sent) << row.entry;
    }
    // A DAC colour a step down from light grey, as a fade would send it.
    std::string step;
    terminal::AppendConsolePaletteEntry(step, 7, terminal::Rgb8FromDac({41, 41, 41}));
    EXPECT_EQ("\x1b]P7a6a6a6", step);
}

}  // namespace
