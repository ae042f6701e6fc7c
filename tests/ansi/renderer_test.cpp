// The renderer's output read back through libvterm, a real terminal
// emulator, against the emulated screen.
#include <gtest/gtest.h>
#include <string.h>
#include <vterm.h>

#include <algorithm>
#include <random>
#include <string>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/ansi/render_steps.h"
#include "console/emulated/machine/machine.h"
#include "vterm_screen.h"

namespace {

using ansitest::Emulator;
using ansitest::Feed;
using ansitest::Open;

struct Rgb {
    int red, green, blue;
};
Rgb Widened(emu::Rgb6 c) {
    const auto widen = [](int v) { return (v << 2) | (v >> 4); };
    return {widen(c.red), widen(c.green), widen(c.blue)};
}

// Every visible cell shows the model's character and colours (a blank only
// its background) and the cursor is where and as the model has it.
void ExpectEmulatorShowsModel(Emulator& e, int rows, int columns) {
    int wrong = 0;
    for (int row = 0; row < std::min(rows, 25); ++row) {
        for (int column = 0; column < std::min(columns, 80); ++column) {
            const emu::Cell model = emu::g_machine.text[row][column];
            const emu::VisibleColours colours = emu::CellColours(column, row);
            const Rgb fg = Widened(colours.foreground);
            const Rgb bg = Widened(colours.background);
            VTermScreenCell cell;
            vterm_screen_get_cell(e.screen, VTermPos{row, column}, &cell);
            vterm_screen_convert_color_to_rgb(e.screen, &cell.fg);
            vterm_screen_convert_color_to_rgb(e.screen, &cell.bg);
            const bool blank =
                model.character == ' ' || (fg.red == bg.red && fg.green == bg.green && fg.blue == bg.blue);
            const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            bool ok = cell.bg.rgb.red == bg.red && cell.bg.rgb.green == bg.green && cell.bg.rgb.blue == bg.blue;
            if (!blank)
                ok = ok && shown == terminal::CodepointFromCp437(model.character) && cell.fg.rgb.red == fg.red &&
                     cell.fg.rgb.green == fg.green && cell.fg.rgb.blue == fg.blue;
            else
                ok = ok && shown == ' ';
            if (!ok && ++wrong < 4) ADD_FAILURE() << "cell " << column << "," << row;
        }
    }
    EXPECT_EQ(0, wrong);
    const bool visible = (emu::g_machine.cursor_start & 0x20) == 0;
    EXPECT_EQ(visible, e.cursor_visible);
    if (visible) {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &position);
        EXPECT_EQ(std::min<int>(emu::g_machine.cursor_row, rows - 1), position.row);
        EXPECT_EQ(std::min<int>(emu::g_machine.cursor_column, columns - 1), position.col);
    }
}

// Beyond the 80x25 cells the terminal keeps its own: nothing drawn there,
// no colour painted there by a clear (a wide but short terminal, or a tall
// but narrow one, is cleared row by row where it erases in the background).
void ExpectNothingBeyondTheScreen(Emulator& e, int rows, int columns) {
    int touched = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = row < 25 ? 80 : 0; column < columns; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(e.screen, VTermPos{row, column}, &cell);
            if ((cell.chars[0] == 0 || cell.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) continue;
            if (++touched < 4) ADD_FAILURE() << "cell " << column << "," << row << " beyond the screen";
        }
    EXPECT_EQ(0, touched);
}

// The view of an xterm-like terminal in 24-bit colour.
void StartXtermView(terminal::View& view, int columns, int rows) {
    terminal::StartView(view, emu::g_machine, terminal::XtermCapabilities(terminal::ColourMode::kTrueColour), columns,
                        rows);
}

// A machine just powered on, and an xterm-like terminal of that size
// with its view.
void StartXterm(Emulator& e, terminal::View& view, int columns, int rows) {
    emu::PowerOn();
    Open(e, rows, columns);
    StartXtermView(view, columns, rows);
}

// Text put into the machine as the console's cell write leaves it: marked
// as written.
void WriteAsTheConsole(int row, int column, const std::string& text) {
    for (char c : text) {
        emu::g_machine.text[row][column] = {uint8_t(c), 0x07};
        emu::g_machine.written[row][column++] = true;
    }
}

// Random screens, palettes and cursors, one after another, with runs of one
// cell along a row: each frame's diff alone must bring the terminal to the
// model, in every size (larger, smaller, and larger one way only), repeated
// glyphs or not, and leave the rest of a larger terminal alone.
TEST(Renderer, EveryFrameBringsTheTerminalToTheModel) {
    struct Size {
        int columns, rows;
    };
    for (const Size size : {Size{80, 25}, Size{80, 24}, Size{120, 40}, Size{50, 10}, Size{132, 20}, Size{60, 30}})
        for (const bool bce : {false, true})
            for (const bool repeats : {false, true}) {
                SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + (bce ? " bce" : "") +
                             (repeats ? " rep" : ""));
                std::mt19937 random(12345);
                Emulator e;
                terminal::View view;
                StartXterm(e, view, size.columns, size.rows);
                view.capabilities.erases_in_background = bce;
                view.capabilities.repeats_glyphs = repeats;
                emu::SetMode3();  // the screen becomes the program's
                for (int frame = 0; frame < 200; ++frame) {
                    if (random() % 25 == 0) emu::SetMode3();
                    const uint32_t changes = random() % 40;
                    for (uint32_t i = 0; i < changes; ++i) {
                        emu::Cell& cell = emu::g_machine.text[random() % 25][random() % 80];
                        cell.character = uint8_t(random() % 4 == 0 ? ' ' : 0x20 + random() % 0xDF);
                        cell.attribute = uint8_t(random());
                    }
                    if (random() % 3 == 0) {
                        const uint32_t row = random() % 25, from = random() % 80, length = random() % 30;
                        const emu::Cell cell{uint8_t(0x20 + random() % 0xDF), uint8_t(random())};
                        for (uint32_t column = from; column < 80 && column < from + length; ++column)
                            emu::g_machine.text[row][column] = cell;
                    }
                    if (random() % 5 == 0) {
                        emu::Rgb6& entry = emu::g_machine.dac.entries[emu::g_machine.attribute_map[random() % 16]];
                        entry = {uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64)};
                    }
                    emu::g_machine.cursor_column = uint8_t(random() % 80);
                    emu::g_machine.cursor_row = uint8_t(random() % 25);
                    emu::g_machine.cursor_start = random() % 2 ? 0x26 : 0x06;
                    std::string out;
                    terminal::RenderFrame(view, emu::g_machine, out);
                    Feed(e, out);
                    ExpectEmulatorShowsModel(e, size.rows, size.columns);
                    ExpectNothingBeyondTheScreen(e, size.rows, size.columns);
                    if (HasFailure()) return;
                }
                vterm_free(e.vt);
            }
}

// Each motion is the shortest that gets there from where the cursor is
// known to stand, and a line feed comes only after a carriage return.
TEST(Renderer, CursorMotionIsTheShortest) {
    const struct {
        int from_row, from_column, row, column;
        const char* motion;
    } rows[] = {
        {-1, -1, 4, 1, "\x1b[5;2H"},  // unknown: absolute
        {3, 79, 4, 1, "\r\n\x1b[C"},  // the next row, near its start
        {3, 9, 4, 0, "\r\n"},         // the next row's start
        {3, 9, 4, 9, "\x1b[B"},       // straight down
        {3, 9, 5, 8, "\x1b[2B\b"},    // down and a step back
        {3, 9, 3, 7, "\b\b"},         // two steps back
        {3, 40, 3, 1, "\r\x1b[C"},    // far back, near the start
        {3, 9, 3, 30, "\x1b[21C"},    // forward
        {9, 9, 2, 9, "\x1b[7A"},      // up
        {20, 70, 2, 3, "\x1b[3;4H"},  // far: absolute
    };
    for (const auto& row : rows) {
        terminal::View view;
        StartXtermView(view, 80, 25);
        view.cursor_row = row.from_row;
        view.cursor_column = row.from_column;
        std::string out;
        terminal::MoveCursorTo(view, row.row, row.column, out);
        EXPECT_EQ(row.motion, out) << row.from_row << "," << row.from_column << " to " << row.row << "," << row.column;
        EXPECT_EQ(row.row, view.cursor_row);
        EXPECT_EQ(row.column, view.cursor_column);
    }
}

// A terminal that repeats glyphs gets a run of one glyph in one colour as
// the glyph and CSI n b: the panel's border row costs a third less.
TEST(Renderer, ARunOfOneGlyphIsRepeated) {
    const char border[] = ".---------//--------------------------------------------//-------------------.";
    size_t bytes[2];
    for (const bool repeats : {false, true}) {
        Emulator e;
        terminal::View view;
        StartXterm(e, view, 80, 25);
        view.capabilities.repeats_glyphs = repeats;
        emu::SetMode3();
        for (int i = 0; border[i] != 0; ++i) emu::g_machine.text[3][1 + i] = {uint8_t(border[i]), 0x07};
        std::string out;
        terminal::RenderFrame(view, emu::g_machine, out);
        Feed(e, out);
        ExpectEmulatorShowsModel(e, 25, 80);
        EXPECT_EQ(repeats, out.find("-\x1b[43b") != std::string::npos) << "the long run";
        EXPECT_EQ(std::string::npos, out.find("/\x1b[")) << "a repeat that costs more than it saves";
        bytes[repeats] = out.size();
        vterm_free(e.vt);
    }
    EXPECT_LT(bytes[1] * 3, bytes[0] * 2);
}

// Another program's output (a mail notice) and a cursor it moved are gone
// with the next mode set, which clears the terminal for real; a terminal that
// erases in the background in force gets its blank cells painted by the
// clear, the rest of a larger terminal keeps its own default colours.
TEST(Renderer, ForeignOutputIsGoneAfterTheNextModeSet) {
    for (const bool bce : {false, true}) {
        SCOPED_TRACE(bce ? "bce" : "no bce");
        Emulator e;
        terminal::View view;
        StartXterm(e, view, 120, 40);
        view.capabilities.erases_in_background = bce;
        emu::SetMode3();
        emu::g_machine.text[2][3] = {'A', 0x1F};
        std::string out;
        terminal::RenderFrame(view, emu::g_machine, out);
        Feed(e, out);
        // The cursor left below the foreign text: a clear of the screen from
        // the cursor on (ED 0) instead of the whole (ED 2) would keep it.
        Feed(e, "\x1b[12;30Hyou have new mail\x1b[12;100Hnotice\x1b[36;5H");
        emu::SetMode3();
        emu::g_machine.text[5][6] = {'B', 0x07};
        out.clear();
        terminal::RenderFrame(view, emu::g_machine, out);
        Feed(e, out);
        ExpectEmulatorShowsModel(e, 40, 120);
        char beyond[64] = {};
        vterm_screen_get_text(e.screen, beyond, sizeof beyond - 1, VTermRect{11, 12, 80, 120});
        EXPECT_STREQ("", beyond) << "the foreign text beyond the 80 columns";
        VTermScreenCell outside;
        vterm_screen_get_cell(e.screen, VTermPos{30, 100}, &outside);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&outside.bg));
        if (bce) {
            EXPECT_LT(out.size(), 400u) << "the blanks drawn one by one";
        }
        vterm_free(e.vt);
    }
}

// A darkening step changes every colour at once: with two colours
// interleaved on every row, one SGR per colour beats one per run, and the
// shorter order is what is sent, still bringing the terminal to the model.
TEST(Renderer, ADarkeningFrameIsDrawnOneColourAtATime) {
    Emulator e;
    terminal::View view;
    StartXterm(e, view, 80, 25);
    emu::SetMode3();
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            emu::g_machine.text[row][column] = {uint8_t('a' + column % 26), uint8_t(column / 4 % 2 ? 0x03 : 0x0F)};
    std::string out;
    terminal::RenderFrame(view, emu::g_machine, out);
    Feed(e, out);
    for (int i = 1; i < 64; ++i) {
        emu::Rgb6& c = emu::g_machine.dac.entries[i];
        c = {uint8_t(c.red / 2), uint8_t(c.green / 2), uint8_t(c.blue / 2)};
    }
    out.clear();
    terminal::RenderFrame(view, emu::g_machine, out);
    Feed(e, out);
    ExpectEmulatorShowsModel(e, 25, 80);
    EXPECT_LT(view.colour_order_bytes * 10, view.rows_order_bytes * 9);
    EXPECT_LT(out.size(), view.rows_order_bytes);
    vterm_free(e.vt);
}

TEST(Renderer, UnchangedScreenSendsNothing) {
    emu::PowerOn();
    terminal::View view;
    StartXtermView(view, 80, 25);
    view.capabilities.synchronized_output = true;
    emu::SetMode3();
    std::string first, second;
    terminal::RenderFrame(view, emu::g_machine, first);
    terminal::RenderFrame(view, emu::g_machine, second);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ("", second);
    // A frame that sends anything is bracketed as one synchronized update.
    EXPECT_EQ(0u, first.find("\x1b[?2026h"));
    EXPECT_EQ(first.size() - 8, first.rfind("\x1b[?2026l"));
}

// Before the first mode set the terminal keeps what it showed; only what the
// program writes is drawn, and a colour change alone redraws nothing of the
// screen as found.
TEST(Renderer, ScreenAsFoundIsLeftAloneUntilTheModeSet) {
    emu::PowerOn();
    Emulator e;
    Open(e, 25, 80);
    Feed(e, "shell output\r\n$ ");
    terminal::View view;
    emu::g_machine.cursor_row = 1;
    emu::g_machine.cursor_column = 2;
    StartXtermView(view, 80, 25);
    WriteAsTheConsole(1, 2, "x");
    std::string out;
    terminal::RenderFrame(view, emu::g_machine, out);
    Feed(e, out);
    for (int step = 0; step < 10; ++step) {
        for (int i = 1; i < 256; ++i) {
            emu::Rgb6& c = emu::g_machine.dac.entries[i];
            if (c.red) --c.red;
            if (c.green) --c.green;
            if (c.blue) --c.blue;
        }
        out.clear();
        terminal::RenderFrame(view, emu::g_machine, out);
        Feed(e, out);
    }
    char text[64] = {};
    vterm_screen_get_text(e.screen, text, sizeof text - 1, VTermRect{0, 1, 0, 12});
    EXPECT_STREQ("shell output", text);
    VTermScreenCell cell;
    vterm_screen_get_cell(e.screen, VTermPos{1, 2}, &cell);
    EXPECT_EQ(uint32_t('x'), cell.chars[0]);
    vterm_screen_convert_color_to_rgb(e.screen, &cell.fg);
    EXPECT_EQ(Widened({32, 32, 32}).red, cell.fg.rgb.red);  // light grey ten steps down
    vterm_free(e.vt);
}

// Replies too late to tell where the cursor was found: the identification
// line lands on row 1 over the old output, and its blanks are drawn too,
// though the renderer cannot know what the terminal shows beneath them. The
// rest of the old row stays.
TEST(Renderer, EveryCellWrittenBeforeTheModeSetIsDrawnBlanksIncluded) {
    emu::PowerOn();
    Emulator e;
    Open(e, 25, 80);
    const std::string old_row = "total 48 drwxr-xr-x 5 user user 4096 Dec 22 07:00 .";
    Feed(e, old_row + "\r\n$ ./mireway /#");
    terminal::View view;
    StartXtermView(view, 80, 25);
    const std::string identification = "- mireway board ad 1.0";
    WriteAsTheConsole(0, 0, identification);
    std::string out;
    terminal::RenderFrame(view, emu::g_machine, out);
    Feed(e, out);
    char text[81] = {};
    vterm_screen_get_text(e.screen, text, sizeof text - 1, VTermRect{0, 1, 0, 80});
    EXPECT_EQ(identification + old_row.substr(identification.size()), text);
    vterm_free(e.vt);
}

}  // namespace
