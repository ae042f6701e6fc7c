// Each capability's effect in the bytes: one fixture screen rendered for a
// table of capability values, every value checked for what each of its
// capabilities allows and forbids.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/emulated/ansi/capabilities.h"
#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/machine/machine.h"
#include "vterm_screen.h"

namespace {

using terminal::Capabilities;
using terminal::ColourMode;

struct Csi {
    std::vector<int> parameters;  // -1 for one left out
    std::string intermediate;     // a private marker ('?') and intermediates
    char final_byte;
};

std::vector<Csi> CsiSequences(const std::string& bytes) {
    std::vector<Csi> found;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        Csi csi{{}, "", 0};
        int value = -1;
        size_t j = i + 2;
        for (; j < bytes.size(); ++j) {
            const char c = bytes[j];
            if (c >= '0' && c <= '9') {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
            } else if (c == ';') {
                csi.parameters.push_back(value);
                value = -1;
            } else if (c >= 0x40 && c <= 0x7E) {
                break;
            } else {
                csi.intermediate += c;
            }
        }
        csi.parameters.push_back(value);
        csi.final_byte = j < bytes.size() ? bytes[j] : '\0';
        found.push_back(csi);
        i = j;
    }
    return found;
}

size_t Count(const std::string& bytes, const std::string& part) {
    size_t count = 0;
    for (size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) ++count;
    return count;
}

// Two colours by turns, a run of one glyph in bright white, yellow on blue, a solid block, a
// blank black row, the bottom right cell written and the cursor shown;
// then a frame that moves the cursor along rows it has written.
void PutFixture() {
    emu::PowerOn();
    emu::SetMode3();
    // Bright blue and green by turns, cheaper one colour at a time.
    for (int column = 0; column < 80; ++column)
        emu::g_machine.text[1][column] = {'o', uint8_t(column % 2 ? 0x09 : 0x02)};
    for (int column = 1; column <= 40; ++column) emu::g_machine.text[3][column] = {'-', 0x0F};
    const char name[] = "mireway";
    for (int i = 0; name[i] != 0; ++i) emu::g_machine.text[4][1 + i] = {uint8_t(name[i]), 0x1E};
    emu::g_machine.text[6][10] = {0xDB, 0x0C};
    // libvterm, unlike xterm, takes a repeat that ends short of the last
    // column as if it had filled it: the glyph before '#' is no repeat's.
    emu::g_machine.text[24][78] = {'.', 0x07};
    emu::g_machine.text[24][79] = {'#', 0x07};
    emu::g_machine.cursor_row = 10;
    emu::g_machine.cursor_column = 5;
    emu::g_machine.cursor_start = 0x06;
}

void ChangeFixture() {
    emu::g_machine.text[4][20] = {'x', 0x0A};
    emu::g_machine.text[5][2] = {'y', 0x0B};
    emu::g_machine.text[5][30] = {'z', 0x0B};
}

struct Rendered {
    std::vector<std::string> frames;  // the first (after the mode set), the change, the way out
    std::string all;
};

Rendered Render(const Capabilities& capabilities) {
    Rendered result;
    terminal::View view;
    emu::PowerOn();
    terminal::StartView(view, emu::g_machine, capabilities, 80, 25);
    PutFixture();
    result.frames.resize(3);
    terminal::RenderFrame(view, emu::g_machine, result.frames[0]);
    ChangeFixture();
    terminal::RenderFrame(view, emu::g_machine, result.frames[1]);
    terminal::RenderExit(view, emu::g_machine, result.frames[2]);
    for (const std::string& frame : result.frames) result.all += frame;
    return result;
}

bool AnyCsi(const std::vector<Csi>& sequences, const std::string& finals) {
    return std::any_of(sequences.begin(), sequences.end(), [&](const Csi& csi) {
        return csi.intermediate.empty() && finals.find(csi.final_byte) != std::string::npos;
    });
}

// SGR parameters sent, each once.
std::vector<int> SgrParameters(const std::vector<Csi>& sequences) {
    std::vector<int> parameters;
    for (const Csi& csi : sequences)
        if (csi.final_byte == 'm' && csi.intermediate.empty())
            parameters.insert(parameters.end(), csi.parameters.begin(), csi.parameters.end());
    return parameters;
}

void ExpectEffects(const Capabilities& can, const Rendered& rendered) {
    const std::string& all = rendered.all;
    const std::vector<Csi> sequences = CsiSequences(all);

    for (const std::string& frame : rendered.frames) {
        if (frame.empty() || &frame == &rendered.frames[2]) continue;
        EXPECT_EQ(can.synchronized_output, frame.rfind("\x1b[?2026h", 0) == 0) << "a frame begun as one update";
    }
    if (!can.synchronized_output) {
        EXPECT_EQ(0u, Count(all, "\x1b[?2026"));
    }

    EXPECT_EQ(can.hides_cursor, Count(all, "\x1b[?25l") > 0) << "the cursor hidden while the cells are drawn";
    EXPECT_EQ(can.hides_cursor, Count(all, "\x1b[?25h") > 0) << "the cursor shown";
    if (!can.hides_cursor && !can.synchronized_output) {
        EXPECT_EQ(0u, Count(all, "\x1b[?")) << "a DEC private mode";
    }

    EXPECT_EQ(can.repeats_glyphs, AnyCsi(sequences, "b")) << "a repeat";

    // The mode set's clear; with bce a second one in the blanks' colour.
    EXPECT_EQ(can.erases_in_background ? 2u : 1u, Count(rendered.frames[0], "\x1b[2J"));
    EXPECT_EQ(can.clears_to_black, Count(rendered.frames[0], "\x1b[0;40m\x1b[2J") == 1) << "the clear said in black";

    const bool relative = AnyCsi(sequences, "ABCD") || all.find_first_of("\r\n\b") != std::string::npos;
    EXPECT_EQ(can.moves_relative, relative) << "a relative move";
    if (!can.moves_relative) {
        for (const Csi& csi : sequences) {
            if (csi.final_byte != 'H') continue;
            EXPECT_TRUE(csi.parameters.size() == 2 && csi.parameters[0] > 0 && csi.parameters[1] > 0)
                << "a cursor position without both its parameters";
        }
        // The cells in the screen's order, frame by frame; the last move
        // takes the cursor to its place.
        for (size_t i = 0; i < 2; ++i) {
            std::vector<int> places;
            for (const Csi& csi : CsiSequences(rendered.frames[i]))
                if (csi.final_byte == 'H' && csi.parameters.size() == 2)
                    places.push_back(csi.parameters[0] * 100 + csi.parameters[1]);
            if (!places.empty()) places.pop_back();
            EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << "frame " << i << " out of the screen's order";
        }
    }

    EXPECT_EQ(can.last_cell_scrolls ? 0u : 1u, Count(all, "#")) << "the bottom right cell";

    const std::vector<int> sgr = SgrParameters(sequences);
    const auto has = [&sgr](int low, int high) {
        return std::any_of(sgr.begin(), sgr.end(), [=](int p) { return p >= low && p <= high; });
    };
    if (can.bright_by_bold) {
        for (int p : sgr) EXPECT_TRUE(p == 0 || p == 1 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47)) << p;
        EXPECT_TRUE(has(1, 1)) << "bold for the bright eight";
    } else {
        EXPECT_FALSE(has(1, 1)) << "bold";
        EXPECT_EQ(can.colours == ColourMode::kAnsi16, has(90, 97)) << "the bright eight as 90-97";
    }
    EXPECT_EQ(can.colours == ColourMode::kTrueColour, all.find("38;2;") != std::string::npos);
    EXPECT_EQ(can.colours == ColourMode::kIndexed256, all.find("38;5;") != std::string::npos);

    std::string block_utf8;
    terminal::AppendGlyph(block_utf8, 0xDB, false);
    EXPECT_EQ(can.cp437_bytes, all.find('\xDB') != std::string::npos) << "the block as its PC byte";
    EXPECT_EQ(!can.cp437_bytes, all.find(block_utf8) != std::string::npos) << "the block in UTF-8";

    if (can.cp437_bytes) return;
    // Read back: the text where the machine has it, the bottom right cell
    // left alone where writing it would scroll, and the blank black row
    // left to the clear where that clears to black.
    ansitest::Emulator e;
    ansitest::Open(e, 25, 80);
    ansitest::Feed(e, all);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            if (row == 24 && column == 79 && can.last_cell_scrolls) continue;
            VTermScreenCell cell;
            vterm_screen_get_cell(e.screen, VTermPos{row, column}, &cell);
            const uint8_t glyph = emu::g_machine.text[row][column].character;
            const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            ASSERT_EQ(terminal::CodepointFromCp437(terminal::BlankGlyph(glyph) ? ' ' : glyph), shown)
                << row << "," << column;
        }
    VTermScreenCell blank;
    vterm_screen_get_cell(e.screen, VTermPos{20, 40}, &blank);
    // The blank row is black, never the terminal's own default background:
    // drawn in black, painted by a clear in the background in force (bce),
    // or left to a clear said in black.
    EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&blank.bg)) << "the blank row in the default background";
    vterm_free(e.vt);
}

TEST(Capabilities, EachShowsInTheBytesAsItAllows) {
    struct Row {
        const char* name;
        Capabilities capabilities;
    };
    const Capabilities xterm = terminal::XtermCapabilities(ColourMode::kTrueColour);
    std::vector<Row> rows = {{"xterm", xterm},
                             {"256 colours", terminal::XtermCapabilities(ColourMode::kIndexed256)},
                             {"16 colours", terminal::XtermCapabilities(ColourMode::kAnsi16)},
                             {"ANSI-BBS in UTF-8", terminal::AnsiBbsCapabilities(false)},
                             {"ANSI-BBS in PC bytes", terminal::AnsiBbsCapabilities(true)}};
    const auto with = [&](const char* name, bool Capabilities::*field, bool value, Capabilities from) {
        from.*field = value;
        rows.push_back({name, from});
    };
    with("synchronized output", &Capabilities::synchronized_output, true, xterm);
    with("repeats", &Capabilities::repeats_glyphs, true, xterm);
    with("bce", &Capabilities::erases_in_background, true, xterm);
    with("no cursor hiding", &Capabilities::hides_cursor, false, xterm);
    with("no relative moves", &Capabilities::moves_relative, false, xterm);
    with("the last cell scrolls", &Capabilities::last_cell_scrolls, true, xterm);
    with("PC bytes", &Capabilities::cp437_bytes, true, xterm);
    with("bright by bold", &Capabilities::bright_by_bold, true, terminal::XtermCapabilities(ColourMode::kAnsi16));
    with("clears to black", &Capabilities::clears_to_black, true, terminal::XtermCapabilities(ColourMode::kAnsi16));
    with("ANSI-BBS with repeats", &Capabilities::repeats_glyphs, true, terminal::AnsiBbsCapabilities(false));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);

        ExpectEffects(row.capabilities, Render(row.capabilities));
    }
}

}  // namespace
