// The player's pure parts: key decoding, colour picks, and the renderer's
// output read back through libvterm against the emulated screen.
#include <gtest/gtest.h>
#include <string.h>
#include <vterm.h>

#include <random>
#include <string>
#include <vector>

#include "console/emulated/machine.h"
#include "console/emulated/terminal/colour.h"
#include "console/emulated/terminal/key_decoder.h"
#include "console/emulated/terminal/render.h"

namespace {

using terminal::InputKind;

// --- Keys --------------------------------------------------------------------

struct Decoded {
    InputKind kind;
    uint16_t keystroke;
    // Comparing both fields lets whole vectors be compared, so a missing, extra or misplaced event
    // fails a test too. Rows, columns and colours are not part of it; tests that need them read
    // the full events through `all`.
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// The decoder is taken by value, so each call works on its own copy. Bytes go in one at a time, as
// a slow line might deliver them, and the events are gathered in the order they come out.
std::vector<Decoded> DecodeFrom(terminal::KeyDecoder decoder, const std::string& bytes, bool time_out,
                                std::vector<terminal::InputEvent>* all = nullptr) {
    std::vector<Decoded> decoded;
    const auto take = [&](const terminal::InputEvents& events) {
        for (uint8_t i = 0; i < events.count; ++i) {
            decoded.push_back({events.items[i].kind, events.items[i].keystroke});
            if (all) all->push_back(events.items[i]);
        }
    };
    for (unsigned char byte : bytes) {
        // One byte can complete more than one event: after a lone ESC nothing is out yet, and the
        // Enter that follows yields both the Escape and the Enter key. The list is therefore read
        // to its count, and is empty again for the next byte.
        terminal::InputEvents events{};
        terminal::FeedInputByte(decoder, byte, events);
        take(events);
    }
    // This plays the moment when no more input comes. Without it an unfinished sequence stays
    // pending and yields nothing, which is what the undecided Escape row expects.
    if (time_out) {
        terminal::InputEvents events{};
        terminal::ResolvePendingInput(decoder, events);
        take(events);
    }
    return decoded;
}

// The flags are set after the reset, so they hold whatever the reset itself puts there.
terminal::KeyDecoder FreshDecoder(bool cursor_report_expected, bool cursor_report_late = false) {
    terminal::KeyDecoder decoder;
    terminal::ResetDecoder(decoder);
    decoder.cursor_report_expected = cursor_report_expected;
    decoder.cursor_report_late = cursor_report_late;
    return decoder;
}

std::vector<Decoded> Decode(const std::string& bytes, bool cursor_report_expected, bool time_out,
                            std::vector<terminal::InputEvent>* all = nullptr) {
    return DecodeFrom(FreshDecoder(cursor_report_expected), bytes, time_out, all);
}

struct KeyRow {
    const char* what;
    // A std::string rather than a C string, because one row feeds a NUL byte, which would end a C
    // string before it began.
    std::string bytes;
    bool time_out;
    std::vector<Decoded> expected;
};

constexpr InputKind kKey = InputKind::kKey;

TEST(KeyDecoder, BytesBecomeBiosKeystrokes) {
    // A keystroke has the scan code in its high byte and the character in its low byte: 'a' is 1Eh
    // and 61h. A character typed without a known scan code has 0 above it, as e acute does with
    // its code page 437 value 82h. FF00h stands for input that is a key press but has no PC
    // equivalent, so any key still counts as one.
    const KeyRow rows[] = {
        {"letter", "a", false, {{kKey, 0x1E61}}},
        {"capital", "Q", false, {{kKey, 0x1051}}},
        {"Enter", "\r", false, {{kKey, 0x1C0D}}},
        {"Ctrl-C is a key", "\x03", false, {{kKey, 0x2E03}}},
        {"Ctrl-Z is a key", "\x1a", false, {{kKey, 0x2C1A}}},
        {"Ctrl-@ is not the empty keystroke", std::string(1, '\0'), false, {{kKey, 0x0300}}},
        {"Backspace as DEL", "\x7f", false, {{kKey, 0x0E08}}},
        {"cursor up", "\x1b[A", false, {{kKey, 0x4800}}},
        {"cursor left in application mode", "\x1bOD", false, {{kKey, 0x4B00}}},
        {"Ctrl-Right", "\x1b[1;5C", false, {{kKey, 0x4D00}}},
        {"F1", "\x1bOP", false, {{kKey, 0x3B00}}},
        {"F5", "\x1b[15~", false, {{kKey, 0x3F00}}},
        {"F12", "\x1b[24~", false, {{kKey, 0x8600}}},
        {"Delete", "\x1b[3~", false, {{kKey, 0x5300}}},
        {"unknown sequence, still one key", "\x1b[99~", false, {{kKey, 0xFF00}}},
        {"lone Escape after the time-out", "\x1b", true, {{kKey, 0x011B}}},
        {"lone Escape not yet decided", "\x1b", false, {}},
        {"Escape twice", "\x1b\x1b", true, {{kKey, 0x011B}, {kKey, 0x011B}}},
        {"Alt-x", "\x1bx", false, {{kKey, 0x2D00}}},
        {"Escape then Enter", "\x1b\r", false, {{kKey, 0x011B}, {kKey, 0x1C0D}}},
        {"UTF-8 e acute is one key", "\xc3\xa9", false, {{kKey, 0x0082}}},
        {"UTF-8 without a PC glyph", "\xe2\x82\xac", false, {{kKey, 0xFF00}}},
        {"broken UTF-8",
         "\xc3"
         "a",
         false,
         {{kKey, 0x00C3}, {kKey, 0x1E61}}},
        {"cut-off sequence after the time-out", "\x1b[1;", true, {{kKey, 0xFF00}}},
        {"sequence cut by a control byte", "\x1b[1\r", false, {{kKey, 0xFF00}, {kKey, 0x1C0D}}},
        {"device attributes", "\x1b[?64;1;2c", false, {{InputKind::kDeviceAttributes, 0}}},
        {"secondary attributes", "\x1b[>41;354;0c", false, {{InputKind::kIgnored, 0}}},
        {"mode report", "\x1b[?2026;2$y", false, {{InputKind::kModeReport, 0}}},
        {"DCS reply", "\x1bP1$r0m\x1b\\", false, {{InputKind::kIgnored, 0}}},
        {"OSC 11 reply", "\x1b]11;rgb:0000/0000/0000\x07", false, {{InputKind::kIgnored, 0}}},
        {"OSC cut short by the time-out", "\x1b]4;1;rgb:cd", true, {{InputKind::kIgnored, 0}}},
        {"key after a reply", "\x1b[?1;2cz", false, {{InputKind::kDeviceAttributes, 0}, {kKey, 0x2C7A}}},
    };
    for (const KeyRow& row : rows) EXPECT_EQ(row.expected, Decode(row.bytes, false, row.time_out)) << row.what;
}

TEST(KeyDecoder, CursorReportOnlyWhileOneIsExpected) {
    std::vector<terminal::InputEvent> events;
    // The first report uses up the expectation, so the second sequence of the same form is already
    // Shift-F3 again.
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kCursorReport, 0}, {kKey, 0x3D00}}),
              Decode("\x1b[12;40R\x1b[1;2R", true, false, &events));
    EXPECT_EQ(12, events[0].row);
    EXPECT_EQ(40, events[0].column);
    // Not asked for: a modified F3.
    EXPECT_EQ((std::vector<Decoded>{{kKey, 0x3D00}}), Decode("\x1b[12;40R", false, false));
}

// A terminal that never answers must not keep Shift-F3 from being a key for
// the whole run, and a slow one's late report must not become one.
TEST(KeyDecoder, CursorReportNoLongerTakesTheKeyOnceTheWaitIsOver) {
    constexpr InputKind kReport = InputKind::kCursorReport;
    // F3 with modifiers and a cursor report from row 1 have the same form. The modifier value is
    // one plus a bit mask, from 2 for Shift to 16 with four bits set, so once the wait is over row
    // 1 with column 2 or 16 is the key, while column 40 or row 3 can only be a report. In the
    // first row the device attributes arrive before any report, and that ends the expectation by
    // itself.
    const struct {
        const char* what;
        bool late;
        std::string bytes;
        std::vector<Decoded> expected;
    } rows[] = {
        {"attributes answered, then Shift-F3",
         false,
         "\x1b[?62;22c\x1b[1;2R",
         {{InputKind::kDeviceAttributes, 0}, {kKey, 0x3D00}}},
        {"late report", true, "\x1b[3;1R", {{kReport, 0}}},
        {"late report from row 1", true, "\x1b[1;40R", {{kReport, 0}}},
        {"Shift-F3 after the wait", true, "\x1b[1;2R", {{kKey, 0x3D00}}},
        {"Ctrl-Alt-Shift-F3 after the wait", true, "\x1b[1;16R", {{kKey, 0x3D00}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, DecodeFrom(FreshDecoder(true, row.late), row.bytes, false)) << row.what;
}

TEST(KeyDecoder, PaletteAndForegroundAnswersInEveryDigitWidth) {
    struct Row {
        std::string bytes;
        InputKind kind;
        int index;
        uint16_t rgb16[3];
    };
    // Shorter components are widened by repeating their digits, so the largest value stays the
    // largest: f and ff both become FFFFh, 8 becomes 8888h and 80 becomes 8080h. An index of 300,
    // a component of five digits or a missing component makes the whole reply ignored, yet it is
    // still consumed as one event.
    const Row rows[] = {
        {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\\", InputKind::kPaletteReply, 1, {0xCDCD, 0, 0}},
        {"\x1b]4;15;rgb:ff/80/00\x07", InputKind::kPaletteReply, 15, {0xFFFF, 0x8080, 0}},
        {"\x1b]4;7;rgb:f/8/0\x07", InputKind::kPaletteReply, 7, {0xFFFF, 0x8888, 0}},
        {"\x1b]10;rgb:d0d0/d0d0/d0d0\x1b\\", InputKind::kForegroundReply, 0, {0xD0D0, 0xD0D0, 0xD0D0}},
        {"\x1b]4;300;rgb:ff/ff/ff\x07", InputKind::kIgnored, 0, {0, 0, 0}},
        {"\x1b]4;1;rgb:fffff/0/0\x07", InputKind::kIgnored, 0, {0, 0, 0}},
        {"\x1b]4;1;rgb:ff/00\x07", InputKind::kIgnored, 0, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        std::vector<terminal::InputEvent> events;
        Decode(row.bytes, false, false, &events);
        // An assertion that ends the test, since events[0] is read next. The message leaves out
        // the leading ESC so that printing it does not disturb a terminal.
        ASSERT_EQ(1u, events.size()) << row.bytes.substr(1);
        EXPECT_EQ(row.kind, events[0].kind) << row.bytes.substr(1);
        // An ignored reply has no index or colour to rely on, so only its kind is compared.
        if (row.kind == InputKind::kIgnored) continue;
        EXPECT_EQ(row.index, events[0].palette_index);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(row.rgb16[c], events[0].rgb16[c]) << row.bytes.substr(1);
    }
}

// A reply far longer than anything kept is still consumed to its end, so
// none of its bytes is later read as keys.
TEST(KeyDecoder, OverlongStringsAreSwallowedWhole) {
    const std::string osc = "\x1b]4;1;" + std::string(5000, 'x') + "\x07" + "k";
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kIgnored, 0}, {kKey, 0x256B}}), Decode(osc, false, false));
    // A short unknown sequence such as ESC [ 99 ~ counts as a key, but one this long is ignored.
    // The 'k' after it must still arrive as the key 256Bh.
    const std::string csi = "\x1b[" + std::string(5000, '1') + "~" + "k";
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kIgnored, 0}, {kKey, 0x256B}}), Decode(csi, false, false));
}

TEST(Cp437, GlyphsRoundTripAndAsciiStaysItself) {
    for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(uint32_t(code), terminal::CodepointFromCp437(code));
    // Going to Unicode and back must give the same code, so no two codes from 80h to FEh may share
    // a codepoint. 7Fh and FFh are outside both loops.
    for (int code = 0x80; code < 0xFF; ++code)
        EXPECT_EQ(code, terminal::Cp437FromCodepoint(terminal::CodepointFromCp437(code))) << code;
    EXPECT_EQ(0x2591u, terminal::CodepointFromCp437(0xB0));
    EXPECT_EQ(0x263Au, terminal::CodepointFromCp437(0x01));
}

// --- Colours -------------------------------------------------------------------

TEST(Colour, SixBitsWidenToTheFullRange) {
    // The top two of the six bits are repeated below them: 21 gives 84 + 1 = 85 and 63 gives 252 +
    // 3 = 255. The 50 tells this from scaling by 255/63, which would round to 202 where the
    // repeated bits give 203.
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
    // The cube has the levels 0, 95, 135, 175, 215 and 255, the ramp 8 to 238 in steps of 10. Two
    // rows are ties that go to the lower index: 4 lies midway between black and ramp 8 and gives
    // 16, and 203 lies midway between 198 and 208 and gives 251.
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
        // Entries 0 to 15 stay out because terminals let their users change them. A tie passes
        // here; which of two equal entries is picked is settled by the index compared above.
        for (int i = 16; i < 256; ++i)
            EXPECT_LE(distance(terminal::Xterm256Rgb(row.index)), distance(terminal::Xterm256Rgb(i))) << i;
    }
}

TEST(Colour, Nearest16GivesThePcColoursTheirAnsiNamesakes) {
    // PC colour order is blue-green-red in bits 0-2, ANSI order red-green-blue.
    const int ansi_for_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // TextColour reads the machine's palette, so the power-on colours must be in place first.
    emu::PowerOn();
    for (uint8_t c = 0; c < 16; ++c)
        EXPECT_EQ(ansi_for_pc[c], terminal::Nearest16(terminal::Rgb8FromDac(emu::TextColour(c)))) << int(c);
    // Greys between the palette's entries go to the nearer one: 120 to dark grey, 40 to black.
    EXPECT_EQ(8, terminal::Nearest16({120, 120, 120}));
    EXPECT_EQ(0, terminal::Nearest16({40, 40, 40}));
}

TEST(Colour, ModeFollowsWhatTheTerminalAnnounces) {
    struct Row {
        terminal::TerminalDescription description;
        terminal::ColourMode mode;
    };
    using terminal::ColourMode;
    // The rows also settle which sign wins: "truecolor" beats a count of 8 colours, while "yes" in
    // the same place means nothing and leaves the decision to the name. A name ending in 256color
    // is enough for 256 colours even with a count of 0, and with nothing known the choice falls to
    // 16.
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
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.mode, terminal::ChooseColourMode(row.description))
            << (row.description.term ? row.description.term : "(no TERM)");
}

// --- The renderer through a real terminal emulator --------------------------------

struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
    // OnTermProp keeps this up to date from what libvterm reports; libvterm has no part in the
    // struct otherwise.
    bool cursor_visible = true;
};

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible = value->boolean != 0;
    return 1;
}
// The callbacks go by position, and the fourth is the one for terminal properties. libvterm skips
// those left null.
const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr};

void Open(Emulator& e, int rows, int columns) {
    e.vt = vterm_new(rows, columns);
    vterm_set_utf8(e.vt, 1);
    e.screen = vterm_obtain_screen(e.vt);
    // libvterm keeps this pointer to the Emulator, so the object must stay where it is until the
    // terminal is freed. The callbacks are in place before the reset, which sets the terminal's
    // properties and reports them.
    vterm_screen_set_callbacks(e.screen, &kCallbacks, &e);
    vterm_screen_reset(e.screen, 1);
}

void Feed(Emulator& e, const std::string& bytes) { vterm_input_write(e.vt, bytes.data(), bytes.size()); }

struct Rgb {
    int red, green, blue;
};
// Worked out here separately from Rgb8FromDac, so that an error in the renderer's widening shows
// as a difference. 32 becomes 128 + 2 = 130.
Rgb Widened(emu::Rgb6 c) {
    const auto widen = [](int v) { return (v << 2) | (v >> 4); };
    return {widen(c.red), widen(c.green), widen(c.blue)};
}

// Every visible cell shows the model's character and colours (a blank only
// its background) and the cursor is where and as the model has it.
void ExpectEmulatorShowsModel(Emulator& e, int rows, int columns) {
    int wrong = 0;
    // Only the part that both sides have is compared: the top left corner of the model on a small
    // terminal, and the 80 by 25 cells of it on a large one.
    for (int row = 0; row < std::min(rows, 25); ++row) {
        for (int column = 0; column < std::min(columns, 80); ++column) {
            const emu::Cell model = emu::g_machine.text[row][column];
            const emu::VisibleColours colours = emu::CellColours(column, row);
            const Rgb fg = Widened(colours.foreground);
            const Rgb bg = Widened(colours.background);
            VTermScreenCell cell;
            vterm_screen_get_cell(e.screen, VTermPos{row, column}, &cell);
            // A cell's colour may be held as an index or a default; only after this conversion can
            // its rgb members be read.
            vterm_screen_convert_color_to_rgb(e.screen, &cell.fg);
            vterm_screen_convert_color_to_rgb(e.screen, &cell.bg);
            // A character in the colour of its own background cannot be seen, so it counts as
            // blank, and the terminal is expected to hold a space there.
            const bool blank =
                model.character == ' ' || (fg.red == bg.red && fg.green == bg.green && fg.blue == bg.blue);
            // libvterm gives 0 for a cell that was erased or never written, which looks the same
            // as a space.
            const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            bool ok = cell.bg.rgb.red == bg.red && cell.bg.rgb.green == bg.green && cell.bg.rgb.blue == bg.blue;
            if (!blank)
                ok = ok && shown == terminal::CodepointFromCp437(model.character) && cell.fg.rgb.red == fg.red &&
                     cell.fg.rgb.green == fg.green && cell.fg.rgb.blue == fg.blue;
            else
                ok = ok && shown == ' ';
            // The first three wrong cells are named and the rest only counted, so one bad frame
            // does not flood the log.
            if (!ok && ++wrong < 4) ADD_FAILURE() << "cell " << column << "," << row;
        }
    }
    EXPECT_EQ(0, wrong);
    // Bit 5 of the cursor start value turns the cursor off: 26h hides it, 06h shows it.
    const bool visible = (emu::g_machine.cursor_start & 0x20) == 0;
    EXPECT_EQ(visible, e.cursor_visible);
    if (visible) {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &position);
        // A cursor outside a smaller terminal is expected at its edge: row 24 of the model is row
        // 23 on a terminal of 24 rows.
        EXPECT_EQ(std::min<int>(emu::g_machine.cursor_row, rows - 1), position.row);
        EXPECT_EQ(std::min<int>(emu::g_machine.cursor_column, columns - 1), position.col);
    }
}

// Random screens, palettes and cursors, one after another: each frame's
// diff alone must bring the terminal to the model, in every size.
TEST(Renderer, EveryFrameBringsTheTerminalToTheModel) {
    struct Size {
        int columns, rows;
    };
    for (const Size size : {Size{80, 25}, Size{80, 24}, Size{120, 40}, Size{50, 10}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        // A fixed seed makes a failure repeatable and gives each size the same series of screens.
        std::mt19937 random(12345);
        emu::PowerOn();
        Emulator e;
        Open(e, size.rows, size.columns);
        terminal::View view;
        terminal::StartView(view, terminal::ColourMode::kTrueColour, false, size.columns, size.rows);
        emu::SetMode3();  // the screen becomes the program's
        for (int frame = 0; frame < 200; ++frame) {
            const int changes = random() % 40;
            for (int i = 0; i < changes; ++i) {
                emu::Cell& cell = emu::g_machine.text[random() % 25][random() % 80];
                // Codes run from 20h to 20h + DEh = FEh, with at least a quarter of them blanks so
                // that the blank case comes up often.
                cell.character = uint8_t(random() % 4 == 0 ? ' ' : 0x20 + random() % 0xDF);
                cell.attribute = uint8_t(random());
            }
            if (random() % 5 == 0) {
                // Going through the attribute map picks an entry that a text colour uses, so cells
                // not written in this frame change colour as well and must be redrawn.
                emu::Rgb6& entry = emu::g_machine.dac.entries[emu::g_machine.attribute_map[random() % 16]];
                entry = {uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64)};
            }
            emu::g_machine.cursor_column = uint8_t(random() % 80);
            emu::g_machine.cursor_row = uint8_t(random() % 25);
            emu::g_machine.cursor_start = random() % 2 ? 0x26 : 0x06;
            std::string out;
            terminal::RenderFrame(view, out);
            Feed(e, out);
            ExpectEmulatorShowsModel(e, size.rows, size.columns);
            // Later frames build on this one, so after a mismatch they would only repeat it.
            if (HasFailure()) return;
        }
        vterm_free(e.vt);
    }
}

TEST(Renderer, UnchangedScreenSendsNothing) {
    emu::PowerOn();
    terminal::View view;
    terminal::StartView(view, terminal::ColourMode::kTrueColour, true, 80, 25);
    emu::SetMode3();
    std::string first, second;
    terminal::RenderFrame(view, first);
    terminal::RenderFrame(view, second);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ("", second);
    // A frame that sends anything is bracketed as one synchronized update.
    EXPECT_EQ(0u, first.find("\x1b[?2026h"));
    // The closing sequence is 8 bytes long, so finding it at size - 8 means nothing follows it.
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
    // The model's cursor is put where the shell text left the terminal's, before StartView takes
    // in the state as found. The text itself is not in the model, so redrawing an untouched cell
    // from the model would wipe it out.
    emu::g_machine.cursor_row = 1;
    emu::g_machine.cursor_column = 2;
    terminal::StartView(view, terminal::ColourMode::kTrueColour, false, 80, 25);
    // Written after StartView, so it counts as the program's own output and must be drawn.
    emu::g_machine.text[1][2] = {'x', 0x07};
    std::string out;
    terminal::RenderFrame(view, out);
    Feed(e, out);
    for (int step = 0; step < 10; ++step) {
        // Each step darkens entries 1 to 255 by one and stops at 0, so no component leaves its
        // range.
        for (int i = 1; i < 256; ++i) {
            emu::Rgb6& c = emu::g_machine.dac.entries[i];
            if (c.red) --c.red;
            if (c.green) --c.green;
            if (c.blue) --c.blue;
        }
        out.clear();
        terminal::RenderFrame(view, out);
        Feed(e, out);
    }
    char text[64] = {};
    // The rectangle is given as start row, end row, start column and end column, with the ends
    // excluded. libvterm adds no terminator, so the zeroed array with one byte held back supplies
    // it.
    vterm_screen_get_text(e.screen, text, sizeof text - 1, VTermRect{0, 1, 0, 12});
    EXPECT_STREQ("shell output", text);
    VTermScreenCell cell;
    vterm_screen_get_cell(e.screen, VTermPos{1, 2}, &cell);
    EXPECT_EQ(uint32_t('x'), cell.chars[0]);
    vterm_screen_convert_color_to_rgb(e.screen, &cell.fg);
    // The 'x' was written by the program, so it follows the fade: 42 less ten steps is 32, shown
    // as 130.
    EXPECT_EQ(Widened({32, 32, 32}).red, cell.fg.rgb.red);  // light grey ten steps down
    vterm_free(e.vt);
}

}  // namespace
