// Colour picks: the DAC's 6-bit colours widened, the nearest xterm 256 and
// ANSI 16 colours, and the mode a terminal's announcements choose.
#include <gtest/gtest.h>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/machine/machine.h"

namespace {

TEST(Colour, SixBitsWidenToTheFullRange) {
    const int cases[][2] = {{0, 0}, {21, 85}, {42, 170}, {63, 255}, {50, 203}, {1, 4}};
    for (const auto& c : cases) {
        const terminal::Rgb8 rgb = terminal::Rgb8FromDac({uint8_t(c[0]), 0, 0});
        EXPECT_EQ(c[1], rgb.red) << c[0];
    }
}

TEST(Colour, Nearest256ComparesTheCubeAndTheGreyRamp) {
    struct Row {
        terminal::Rgb8 colour;
        int index;
    };
    const Row rows[] = {
        {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{170, 170, 170}, 248},  // ramp 168 beats cube 175
        {{85, 85, 85}, 240},    {{95, 95, 95}, 59},     {{0, 170, 170}, 37},    {{255, 0, 0}, 196},
        {{100, 0, 0}, 52},      {{128, 128, 128}, 244}, {{4, 4, 4}, 16},        {{8, 8, 8}, 232},
        {{250, 250, 250}, 231}, {{203, 203, 203}, 251}, {{135, 175, 215}, 110},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.index, terminal::Nearest256(row.colour))
            << int(row.colour.red) << "," << int(row.colour.green) << "," << int(row.colour.blue);
        // Nothing among 16-255 is nearer than the pick.
        const auto distance = [&](terminal::Rgb8 c) {
            const int dr = c.red - row.colour.red, dg = c.green - row.colour.green, db = c.blue - row.colour.blue;
            return dr * dr + dg * dg + db * db;
        };
        for (int i = 16; i < 256; ++i)
            EXPECT_LE(distance(terminal::Xterm256Rgb(row.index)), distance(terminal::Xterm256Rgb(i))) << i;
    }
}

// A colour dimmed step by step, as the DAC fades it, falls to black
// through entries of its own hue: half-dark cyan is nearer to dark grey
// than to dark cyan, but a cyan that turns grey mid-fade is wrong. So a
// colour's entry is black, or grey for a grey, or else no grey and no
// component the colour itself lacks (brown may end in dark red: the DAC's
// brown becomes a dark red on its way down).
TEST(Colour, Nearest16KeepsAFadingColourInItsOwnHue) {
    const auto lacks = [](terminal::Rgb8 entry, emu::Rgb6 colour) {
        return (entry.red > 0 && colour.red == 0) || (entry.green > 0 && colour.green == 0) ||
               (entry.blue > 0 && colour.blue == 0);
    };
    for (uint8_t c = 1; c < 16; ++c) {
        const emu::Rgb6 found = emu::TextColour(c);
        for (uint8_t step = 0; step <= 63; ++step) {
            const auto down = [step](uint8_t v) { return static_cast<uint8_t>(v > step ? v - step : 0); };
            const emu::Rgb6 dimmed{down(found.red), down(found.green), down(found.blue)};
            const uint8_t entry = terminal::Nearest16(terminal::Rgb8FromDac(dimmed));
            const bool grey_entry = entry == 7 || entry == 8 || entry == 15;
            const bool grey = dimmed.red == dimmed.green && dimmed.green == dimmed.blue;
            const bool own_hue =
                entry == 0 || (grey ? grey_entry : !grey_entry && !lacks(terminal::Ansi16Rgb(entry), dimmed));
            EXPECT_TRUE(own_hue) << "colour " << int(c) << " after " << int(step) << " steps: entry " << int(entry);
        }
    }
    // The fault seen: cyan part way down.
    EXPECT_EQ(6, terminal::Nearest16({0, 100, 100}));
}

TEST(Colour, Nearest16GivesThePcColoursTheirAnsiNamesakes) {
    // PC colour order is blue-green-red in bits 0-2, ANSI order red-green-blue.
    const int ansi_for_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    emu::PowerOn();
    for (uint8_t c = 0; c < 16; ++c)
        EXPECT_EQ(ansi_for_pc[c], terminal::Nearest16(terminal::Rgb8FromDac(emu::TextColour(c)))) << int(c);
    EXPECT_EQ(8, terminal::Nearest16({120, 120, 120}));
    EXPECT_EQ(0, terminal::Nearest16({40, 40, 40}));
}

TEST(Colour, ModeFollowsWhatTheTerminalAnnounces) {
    struct Row {
        terminal::TerminalDescription description;
        terminal::ColourMode mode;
    };
    using terminal::ColourMode;
    const Row rows[] = {
        {{"truecolor", "xterm", nullptr, nullptr, false, 8}, ColourMode::kTrueColour},
        {{"24bit", nullptr, nullptr, nullptr, false, 0}, ColourMode::kTrueColour},
        {{nullptr, "tmux-256color", nullptr, nullptr, true, 256}, ColourMode::kTrueColour},
        {{nullptr, "xterm-direct", nullptr, nullptr, false, 0}, ColourMode::kTrueColour},
        {{nullptr, "xterm-256color", nullptr, "6003", false, 256}, ColourMode::kTrueColour},
        {{nullptr, "xterm-256color", nullptr, nullptr, false, 256}, ColourMode::kIndexed256},
        {{"yes", "screen-256color", nullptr, nullptr, false, 0}, ColourMode::kIndexed256},
        {{nullptr, "xterm", nullptr, nullptr, false, 8}, ColourMode::kAnsi16},
        {{nullptr, "linux", nullptr, nullptr, false, 8}, ColourMode::kAnsi16},
        {{nullptr, nullptr, nullptr, nullptr, false, 0}, ColourMode::kAnsi16},
        // GNU screen with the outer terminal's COLORTERM: its own terminfo decides.
        {{"truecolor", "screen.xterm-256color", nullptr, nullptr, false, 256, "1234.pts-0.host", nullptr},
         ColourMode::kIndexed256},
        {{"truecolor", "screen", nullptr, nullptr, false, 8, nullptr, nullptr}, ColourMode::kAnsi16},
        {{"truecolor", "xterm-256color", nullptr, nullptr, false, 256, "1234.pts-0.host", nullptr},
         ColourMode::kIndexed256},
        // tmux sets TERM screen* too, and passes 24-bit colour on.
        {{"truecolor", "screen-256color", nullptr, nullptr, false, 256, nullptr, "/tmp/tmux-0/default,1,0"},
         ColourMode::kTrueColour},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.mode, terminal::ChooseColourMode(row.description))
            << (row.description.term ? row.description.term : "(no TERM)");
}

}  // namespace
