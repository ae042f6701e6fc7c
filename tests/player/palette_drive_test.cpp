// The show in the terminal's palette entries: libvterm, taking OSC 4 as a
// palette terminal does, shows the model through every DAC and colour map
// change, and each change sends only the entries shown and changed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <vterm.h>

#include <random>
#include <set>
#include <string>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/hosts/player/found_palette.h"
#include "console/emulated/hosts/player/palette_drive.h"
#include "console/emulated/machine/machine.h"
#include "palette_changes.h"

namespace {

struct PaletteTerminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::vector<int> entries_set;  // in the order they came
};

// libvterm parses no OSC 4: its palette is set here, as a terminal would.
int OnOsc(const char* command, size_t length, void* user) {
    if (length == static_cast<size_t>(-1)) return 1;
    auto& terminal = *static_cast<PaletteTerminal*>(user);
    farterm::TakeSetColours(terminal.vt, std::string(command, length), &terminal.entries_set);
    return 1;
}
const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, nullptr, OnOsc, nullptr, nullptr};

void Open(PaletteTerminal& t, int rows = 25, int columns = 80) {
    t.vt = vterm_new(rows, columns);
    vterm_set_utf8(t.vt, 1);
    t.screen = vterm_obtain_screen(t.vt);
    vterm_screen_set_unrecognised_fallbacks(t.screen, &kFallbacks, &t);
    vterm_screen_reset(t.screen, 1);
}

void Feed(PaletteTerminal& t, const std::string& bytes) { vterm_input_write(t.vt, bytes.data(), bytes.size()); }

// A themed palette, as reported at start: no entry is the DAC's colour.
terminal::FoundPalette Themed() {
    terminal::FoundPalette palette;
    terminal::ClearFoundPalette(palette);
    for (int slot = 0; slot < terminal::kPaletteSlots; ++slot) {
        const uint16_t rgb16[3] = {uint16_t(0x1111 * (slot % 15) + 0x0102), 0x3434, uint16_t(0xfefe - slot)};
        terminal::RecordFoundColour(palette, slot, rgb16);
    }
    return palette;
}

// A frame as the host builds it: the palette's changes where the cells begin.
std::string Frame(terminal::View& view, terminal::FoundPalette& palette) {
    std::string out;
    terminal::RenderFrame(view, emu::g_machine, out);
    if (view.palette_indices) {
        std::string changes;
        terminal::AppendPaletteChanges(palette, view.text_colours_shown, changes);
        out.insert(view.cells_at, changes);
    }
    return out;
}

int Widen(int six) { return (six << 2) | (six >> 4); }
bool Same(const VTermColor& shown, emu::Rgb6 model) {
    return shown.rgb.red == Widen(model.red) && shown.rgb.green == Widen(model.green) &&
           shown.rgb.blue == Widen(model.blue);
}

// Every cell looks as the model's: its background, and a glyph in its
// foreground unless that equals the background (drawn or not, it is unseen).
void ExpectShowsModel(PaletteTerminal& t, int rows = 25, int columns = 80) {
    int wrong = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const emu::Cell model = emu::g_machine.text[row][column];
            const emu::VisibleColours colours = emu::CellColours(uint8_t(column), uint8_t(row));
            VTermScreenCell cell;
            vterm_screen_get_cell(t.screen, VTermPos{row, column}, &cell);
            vterm_screen_convert_color_to_rgb(t.screen, &cell.fg);
            vterm_screen_convert_color_to_rgb(t.screen, &cell.bg);
            const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            const bool unseen = colours.foreground == colours.background;
            const bool blank = model.character == ' ' || model.character == 0 || model.character == 0xFF || unseen;
            bool ok = Same(cell.bg, colours.background);
            if (!blank)
                ok = ok && shown == terminal::CodepointFromCp437(model.character) && Same(cell.fg, colours.foreground);
            else if (shown != ' ')
                ok = ok && Same(cell.fg, colours.background);
            if (!ok && ++wrong < 4) ADD_FAILURE() << "cell " << column << "," << row;
        }
    EXPECT_EQ(0, wrong);
}

std::set<int> EntriesSet(PaletteTerminal& t) {
    std::set<int> entries(t.entries_set.begin(), t.entries_set.end());
    t.entries_set.clear();
    return entries;
}

class PaletteDrive : public testing::Test {
  protected:
    void SetUp() override {
        emu::PowerOn();
        Open(t);
        terminal::StartView(view, emu::g_machine, terminal::XtermCapabilities(terminal::ColourMode::kTrueColour), 80,
                            25);
        view.capabilities.erases_in_background = true;
        emu::SetMode3();
        terminal::DrawInPaletteEntries(view);
    }
    void TearDown() override { vterm_free(t.vt); }
    PaletteTerminal t;
    terminal::View view;
    terminal::FoundPalette palette = Themed();
};

// Random screens, colour maps and DAC entries, frame after frame: the
// terminal shows the model through its palette alone.
TEST_F(PaletteDrive, EveryFrameShowsTheModelThroughThePalette) {
    std::mt19937 random(977);
    for (int frame = 0; frame < 200; ++frame) {
        if (random() % 30 == 0) emu::SetMode3();
        for (int i = 0, n = int(random() % 30); i < n; ++i) {
            emu::Cell& cell = emu::g_machine.text[random() % 25][random() % 80];
            cell.character = uint8_t(random() % 4 == 0 ? ' ' : 0x21 + random() % 0x5E);
            cell.attribute = uint8_t(random() & 0x7F);
        }
        if (random() % 4 == 0) {
            emu::Rgb6& entry = emu::g_machine.dac.entries[emu::g_machine.attribute_map[random() % 16]];
            entry = {uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64)};
        }
        if (random() % 10 == 0) emu::g_machine.attribute_map[random() % 16] = uint8_t(random() % 64);
        Feed(t, Frame(view, palette));
        ExpectShowsModel(t);
        if (HasFailure()) return;
    }
}

// A darkening step changes no cell: only the entries of the colours shown,
// each once, in the terminal's order of colours (blue is entry 4); a colour
// map change moves one entry; an unchanged DAC sends nothing.
TEST_F(PaletteDrive, AStepSendsOnlyTheEntriesShownAndChanged) {
    const char text[] = "mireway";
    for (int i = 0; text[i] != 0; ++i) {
        emu::g_machine.text[3][10 + i] = {uint8_t(text[i]), 0x1F};  // white on blue
        emu::g_machine.text[4][10 + i] = {uint8_t(text[i]), 0x03};  // cyan on black
    }
    Feed(t, Frame(view, palette));
    // Black (the blanks), blue, bright white, cyan; never light grey, the
    // blanks' unseen foreground.
    EXPECT_EQ((std::set<int>{0, 4, 15, 6}), EntriesSet(t));
    ExpectShowsModel(t);

    emu::Rgb6& cyan = emu::g_machine.dac.entries[emu::g_machine.attribute_map[3]];
    emu::Rgb6& white = emu::g_machine.dac.entries[emu::g_machine.attribute_map[15]];
    cyan.green -= 1;
    white = {62, 62, 62};
    const std::string step = Frame(view, palette);
    EXPECT_EQ(std::string::npos, step.find("\x1b[")) << "a cell or attribute redrawn";
    Feed(t, step);
    EXPECT_EQ((std::set<int>{6, 15}), EntriesSet(t));
    ExpectShowsModel(t);

    EXPECT_EQ("", Frame(view, palette));
    emu::g_machine.attribute_map[1] = 0x3C;  // blue shown as bright red
    Feed(t, Frame(view, palette));
    EXPECT_EQ((std::set<int>{4}), EntriesSet(t));
    ExpectShowsModel(t);
}

// On the way out the screen is drawn again in direct colour, so the
// terminal's palette going back recolours nothing; what goes back is
// exactly what was reported, for the entries changed only.
TEST_F(PaletteDrive, WayOutDrawsInDirectColourAndPutsBackWhatWasReported) {
    emu::g_machine.text[0][0] = {'A', 0x4E};  // yellow on red
    Feed(t, Frame(view, palette));
    EXPECT_TRUE(terminal::PaletteRestoreOwed(palette));

    std::string out;
    terminal::DrawInDirectColour(view, terminal::ColourMode::kTrueColour, palette);
    terminal::RenderExit(view, emu::g_machine, out);
    EXPECT_NE(std::string::npos, out.find("38;2;255;255;85")) << "yellow in direct colour";
    terminal::AppendPaletteRestore(palette, out);
    // Entries 0 (black), 1 (red) and 11 (yellow) back as reported, in one
    // string.
    const size_t at = out.find("\x1b]4;");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ("4;0;rgb:0102/3434/fefe;1;rgb:1213/3434/fefd;11;rgb:bcbd/3434/fef3",
              out.substr(at + 2, out.find('\x1b', at + 1) - at - 2));
    EXPECT_FALSE(terminal::PaletteRestoreOwed(palette));
    EntriesSet(t);
    Feed(t, out);
    EXPECT_EQ((std::set<int>{0, 1, 11}), EntriesSet(t));
    ExpectShowsModel(t);
}

// Where the terminal reported an entry as exactly the show's colour, it is
// neither set nor put back, and on the way out only the cells whose look
// the palette going back changes are drawn again: no clear, no blank.
TEST_F(PaletteDrive, WayOutLeavesWhatThePaletteGoingBackKeeps) {
    const uint16_t black[3] = {0, 0, 0};
    const uint16_t white[3] = {0xffff, 0xffff, 0xffff};
    terminal::RecordFoundColour(palette, 0, black);
    terminal::RecordFoundColour(palette, 15, white);
    emu::g_machine.text[0][0] = {'A', 0x0F};  // white
    emu::g_machine.text[0][1] = {'B', 0x07};  // light grey
    Feed(t, Frame(view, palette));
    EXPECT_EQ((std::set<int>{7}), EntriesSet(t));
    ExpectShowsModel(t);

    std::string out;
    terminal::DrawInDirectColour(view, terminal::ColourMode::kTrueColour, palette);
    terminal::RenderExit(view, emu::g_machine, out);
    terminal::AppendPaletteRestore(palette, out);
    EXPECT_EQ(std::string::npos, out.find("\x1b[2J")) << "cleared";
    EXPECT_EQ(std::string::npos, out.find('A')) << "white drawn again";
    EXPECT_NE(std::string::npos, out.find("38;2;170;170;170")) << "light grey not in direct colour";
    EXPECT_NE(std::string::npos, out.find('B')) << "light grey not drawn again";
    Feed(t, out);
    EXPECT_EQ((std::set<int>{7}), EntriesSet(t));
    ExpectShowsModel(t);
}

// A stop hands the screen back in direct colour and a continue takes it into
// the entries again; on a terminal smaller than the screen the cells beyond
// its edge were never drawn in either, and the way out after it draws the
// screen in direct colour once more.
TEST(PaletteDriveStopped, AWayOutAfterAStopAndAContinueIsInDirectColourAgain) {
    emu::PowerOn();
    PaletteTerminal t;
    Open(t, 12, 40);
    terminal::View view;
    terminal::FoundPalette palette = Themed();
    terminal::StartView(view, emu::g_machine, terminal::XtermCapabilities(terminal::ColourMode::kTrueColour), 40, 12);
    view.capabilities.erases_in_background = true;
    emu::SetMode3();
    for (int column = 0; column < 80; ++column) emu::g_machine.text[3][column] = {'A', 0x4E};  // yellow on red
    const auto hand_back = [&] {
        std::string out;
        terminal::DrawInDirectColour(view, terminal::ColourMode::kTrueColour, palette);
        terminal::RenderExit(view, emu::g_machine, out);
        terminal::AppendPaletteRestore(palette, out);
        Feed(t, out);
        ExpectShowsModel(t, 12, 40);
    };
    for (int stop = 0; stop < 2; ++stop) {
        // Taken again: the whole screen forgotten, drawn in the entries.
        terminal::ResizeView(view, 40, 12);
        terminal::DrawInPaletteEntries(view);
        Feed(t, Frame(view, palette));
        ExpectShowsModel(t, 12, 40);
        hand_back();
    }
    vterm_free(t.vt);
}

// Only a terminal that reported every entry the 16 colours are drawn in is
// driven: tmux, which answers no palette query, and a terminal that left
// entry 0 out stay in direct colour.
TEST(PaletteDrivable, OnlyWhenEveryEntryOfTheSixteenWasReported) {
    const uint16_t grey[3] = {0x8080, 0x8080, 0x8080};
    const struct {
        const char* terminal;
        int first, last;  // slots reported
        bool drivable;
    } rows[] = {{"answers no palette query", 0, -1, false},
                {"entries 1-15 and the foreground", 1, 16, false},
                {"entries 0-14", 0, 14, false},
                {"entries 0-15", 0, 15, true}};
    for (const auto& row : rows) {
        terminal::FoundPalette palette;
        terminal::ClearFoundPalette(palette);
        for (int slot = row.first; slot <= row.last; ++slot) terminal::RecordFoundColour(palette, slot, grey);
        EXPECT_EQ(row.drivable, terminal::PaletteDrivable(palette)) << row.terminal;
    }
}

}  // namespace
