// Drawing for ANSI-BBS terminals: the colours as such a terminal takes them,
// and the whole show, in both ways of fading, within what it understands.
#include <gtest/gtest.h>

#include <string>

#include "ansi_bbs_check.h"
#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/ansi/render_ansi_bbs.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/virtual/virtual_host.h"

namespace {

using terminal::kNoColour;

// Each case puts the colours last sent into a fresh view, asks for one cell's colours, and
// compares the bytes appended. Colours count in ANSI order, so 1 is red, and 8 to 15 are the
// bright half: 9 is bold plus 31.
TEST(AnsiBbsRender, BrightColoursAreBoldAndOnlyAResetEndsBold) {
    struct Case {
        uint32_t from_foreground, from_background;
        uint32_t foreground, background;
        const char* expected;
    };
    // Bold decides the form. 15 to 9 is bright to bright, so bold stays on and only 31 goes out;
    // 15 to 7 must drop bold, and the reset that does so forces both colours to be sent again.
    // kNoColour as the starting state means nothing is known, hence the full form with a reset.
    const Case cases[] = {
        {kNoColour, kNoColour, 7, 0, "\x1b[0;37;40m"},
        {kNoColour, kNoColour, 15, 0, "\x1b[0;1;37;40m"},
        {7, 0, 15, 0, "\x1b[1m"},
        {15, 0, 7, 0, "\x1b[0;37;40m"},
        {15, 4, 3, 4, "\x1b[0;33;44m"},  // the reset takes the background too
        {15, 0, 9, 0, "\x1b[31m"},
        {9, 0, 9, 0, ""},
        {7, 0, kNoColour, 4, "\x1b[44m"},  // a blank needs only its background
        {6, 0, 8, 1, "\x1b[1;30;41m"},
        {7, 0, 7, 12, "\x1b[44m"},  // no bright backgrounds: the dark half
    };
    for (const Case& c : cases) {
        terminal::View view;
        terminal::StartAnsiBbsView(view, emu::g_machine, terminal::AnsiBbsCapabilities(true), false);
        // Set after the start, so that the case's colours are the ones the call compares with.
        view.sgr_foreground = c.from_foreground;
        view.sgr_background = c.from_background;
        std::string out;
        terminal::SetAnsiBbsAttributes(view, terminal::ShownCell{'x', c.foreground, c.background}, out);
        EXPECT_EQ(out, c.expected) << c.from_foreground << "/" << c.from_background << " -> " << c.foreground << "/"
                                   << c.background;
    }
}

TEST(AnsiBbsRender, GlyphsAsPcBytesOrUtf8) {
    std::string bytes;
    for (uint8_t glyph : {uint8_t{'A'}, uint8_t{0xC4}, uint8_t{0xDB}, uint8_t{0x1B}, uint8_t{0x7F}})
        terminal::AppendGlyph(bytes, glyph, true);
    // 0x1B and 0x7F come out as question marks: sent raw, the first would begin an escape
    // sequence.
    EXPECT_EQ(bytes, "A\xc4\xdb??");
    std::string utf8;
    for (uint8_t glyph : {uint8_t{'A'}, uint8_t{0xC4}, uint8_t{0xDB}}) terminal::AppendGlyph(utf8, glyph, false);
    EXPECT_EQ(utf8, "A\xe2\x94\x80\xe2\x96\x88");
}

// The whole show rendered at every wait, as the door renders it.
std::string RenderShow(bool palette_indices) {
    // Static, so the second call reuses the first one's view; the flag below makes each call start
    // it anew before its first frame.
    static terminal::View view;
    std::string out;
    vhost::Options options;
    options.keys.push_back({0, vhost::kKeyEnter});
    options.command_tail = "/#";
    bool started = false;
    options.on_wait = [&](emu::WaitKind, uint64_t, uint64_t) {
        if (!started) {
            terminal::StartAnsiBbsView(view, emu::g_machine, terminal::AnsiBbsCapabilities(true), palette_indices);
            started = true;
        }
        // Frames are appended to one string, so the check sees the stream as a terminal would,
        // with state carried from frame to frame.
        terminal::RenderFrame(view, emu::g_machine, out);
    };
    const vhost::Outcome outcome = vhost::Run(options);
    EXPECT_EQ(outcome.exit_code, 0);
    terminal::RenderExit(view, emu::g_machine, out);
    return out;
}

TEST(AnsiBbsRender, TheShowKeepsToWhatTheTerminalTakes) {
    for (bool palette_indices : {false, true}) {
        const std::string out = RenderShow(palette_indices);
        EXPECT_EQ(doortest::AnsiBbsFault(out, false), "") << (palette_indices ? "palette" : "recoloured");
        // Guards against an empty pass: a stream that drew nothing would have no fault either.
        EXPECT_NE(out.find("mireway "), std::string::npos);
    }
}

TEST(AnsiBbsRender, TheBottomRightCellIsNeverWritten) {
    vhost::Options options;
    vhost::Prepare(options);
    terminal::View view;
    terminal::StartAnsiBbsView(view, emu::g_machine, terminal::AnsiBbsCapabilities(true), false);
    emu::SetMode3();
    // No cell is blank, so each one needs its glyph sent and a skipped cell shows in the count.
    for (auto& row : emu::g_machine.text)
        for (emu::Cell& cell : row) cell = {'#', 0x1E};
    std::string out;
    terminal::RenderFrame(view, emu::g_machine, out);
    EXPECT_EQ(doortest::AnsiBbsFault(out, false), "");
    // Every other cell is drawn: 1,999 glyphs.
    size_t glyphs = 0;
    for (char c : out) glyphs += c == '#';
    EXPECT_EQ(glyphs, 25u * 80u - 1u);
}

TEST(AnsiBbsRender, FadesRecolourCellsOrLeaveThemToThePalette) {
    // Recoloured: the credit's cells change colour during the darkening;
    // with the palette they are drawn once, whatever the DAC does.
    for (bool palette_indices : {false, true}) {
        vhost::Options options;
        vhost::Prepare(options);
        terminal::View view;
        terminal::StartAnsiBbsView(view, emu::g_machine, terminal::AnsiBbsCapabilities(true), palette_indices);
        emu::SetMode3();
        emu::g_machine.text[10][32] = {'k', 0x0F};
        std::string first;
        terminal::RenderFrame(view, emu::g_machine, first);
        // Forty steps take a full component from 63 to 23, dimmed but not black, so the white
        // letter still has a colour to be redrawn in. Entry 0 is left alone, and components stop
        // at 0 instead of wrapping.
        for (int step = 0; step < 40; ++step) {
            for (int entry = 1; entry < 256; ++entry) {
                emu::Rgb6& c = emu::g_machine.dac.entries[entry];
                if (c.red > 0) --c.red;
                if (c.green > 0) --c.green;
                if (c.blue > 0) --c.blue;
            }
        }
        // A string of its own, so that it holds only what the fade caused: the cell's character
        // and attribute have not changed since the first frame.
        std::string later;
        terminal::RenderFrame(view, emu::g_machine, later);
        if (palette_indices)
            EXPECT_EQ(later, "");
        else
            EXPECT_NE(later.find('k'), std::string::npos);
    }
}

}  // namespace
