// The bright eight as each kind of terminal draws them. A terminal that
// takes SGR 90-97 otherwise than xterm is modelled by rewriting those
// parameters as it reads them, then reading the rewritten bytes back
// through libvterm: Eterm and Emacs's term.el take them as the dark eight,
// the Linux console as bold on the dark eight, a bold that stays for every
// later SGR 30-37. In all of them bold on the dark eight is the bright.
#include <gtest/gtest.h>
#include <vterm.h>

#include <stdlib.h>

#include <string>

#include "console/emulated/ansi/capabilities.h"
#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/ansi/render_steps.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/virtual/virtual_host.h"
#include "vterm_screen.h"

namespace {

using terminal::Capabilities;
using terminal::ColourMode;

enum class Model { kXterm, kDrawnDark, kSetsBold };

// Each SGR parameter of 90-97 or 100-107 as the modelled terminal takes it.
std::string AsTheTerminalReads(const std::string& bytes, Model model) {
    if (model == Model::kXterm) return bytes;
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t csi = bytes.find("\x1b[", i);
        if (csi == std::string::npos) break;
        size_t end = csi + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        out.append(bytes, i, csi - i);
        i = end + 1;
        if (end >= bytes.size() || bytes[end] != 'm') {
            out.append(bytes, csi, i - csi);
            continue;
        }
        out += "\x1b[";
        const std::string parameters = bytes.substr(csi + 2, end - csi - 2);
        size_t start = 0;
        for (bool first = true;; first = false) {
            const size_t semicolon = parameters.find(';', start);
            const std::string part = parameters.substr(start, semicolon - start);
            const int value = part.empty() ? 0 : atoi(part.c_str());
            if (!first) out += ';';
            if (value >= 90 && value <= 97)
                out += (model == Model::kSetsBold ? "1;" : "") + std::to_string(value - 60);
            else if (value >= 100 && value <= 107)
                out += std::to_string(value - 60);
            else
                out += part;
            if (semicolon == std::string::npos) break;
            start = semicolon + 1;
        }
        out += 'm';
    }
    if (i < bytes.size()) out.append(bytes, i, std::string::npos);
    return out;
}

// The ANSI colour a cell is seen in: its index, brightened by bold.
int ShownIndex(const VTermColor& colour, bool bold) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    const int index = colour.indexed.idx & 15;
    return bold && index < 8 ? index + 8 : index;
}

Capabilities SixteenColoursOf(const char* term) {
    Capabilities capabilities = terminal::XtermCapabilities(ColourMode::kAnsi16);
    terminal::TakeTerminalIdentity(term, capabilities);
    return capabilities;
}

TEST(BrightColours, TheTableGoesByTheTerminalsNameAlone) {
    struct Row {
        const char* term;
        bool by_bold;
        bool sets_bold;
    };
    // Entries of 8 colours with no bright setaf (xterm, screen, tmux,
    // putty, mlterm, the Linux console's own) are no sign of either.
    const Row rows[] = {
        {"Eterm", true, false},         {"Eterm-color", true, false},
        {"eterm-color", true, false},   {"eterm", true, false},
        {"linux", false, true},         {"linux-16color", false, true},
        {"xterm", false, false},        {"xterm-256color", false, false},
        {"screen", false, false},       {"tmux-256color", false, false},
        {"putty", false, false},        {"mlterm", false, false},
        {"rxvt-unicode", false, false}, {"", false, false},
        {nullptr, false, false},
    };
    for (const Row& row : rows) {
        const Capabilities capabilities = SixteenColoursOf(row.term);
        EXPECT_EQ(capabilities.bright_by_bold, row.by_bold) << (row.term ? row.term : "(unset)");
        EXPECT_EQ(capabilities.bright_sets_bold, row.sets_bold) << (row.term ? row.term : "(unset)");
    }
}

struct Shown {
    std::string bytes;         // all the show sent
    int wrong_cells = 0;       // cells seen in another colour than the machine's, frame by frame
    std::string first_wrong;   // where and how
    bool logo_steps[16] = {};  // the colours the logo's white was seen in
};

// The whole show in the 16 colours for `term`, each frame read back
// through `model`, every cell's colours against the machine's.
Shown PlayTo(const char* term, Model model) {
    Shown shown;
    static terminal::View view;
    const Capabilities capabilities = SixteenColoursOf(term);
    ansitest::Emulator e;
    ansitest::Open(e, 25, 80);
    std::string unread;
    vhost::Options options;
    options.keys.push_back({0, vhost::kKeyEnter});
    bool started = false;
    bool panel_seen = false;
    options.on_wait = [&](emu::WaitKind, uint64_t, uint64_t) {
        if (!started) {
            terminal::StartView(view, emu::g_machine, capabilities, 80, 25);
            started = true;
        }
        std::string frame;
        terminal::RenderFrame(view, emu::g_machine, frame);
        shown.bytes += frame;
        ansitest::Feed(e, AsTheTerminalReads(frame, model));
        if (frame.empty() || !view.owned) return;
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) {
                const emu::Cell& cell = emu::g_machine.text[row][column];
                const auto ansi = [](uint8_t colour) {
                    return terminal::Nearest16(terminal::Rgb8FromDac(emu::TextColour(colour)));
                };
                const int background = ansi((cell.attribute >> 4) & 7);
                const int foreground = ansi(cell.attribute & 15);
                VTermScreenCell seen;
                vterm_screen_get_cell(e.screen, VTermPos{row, column}, &seen);
                // Neither model has bright backgrounds: they are their dark half.
                const int want_background = model == Model::kXterm ? background : background & 7;
                const int seen_background = VTERM_COLOR_IS_DEFAULT_BG(&seen.bg) ? 0 : ShownIndex(seen.bg, false);
                const bool glyph =
                    cell.character != ' ' && cell.character != 0 && cell.character != 0xFF && foreground != background;
                const int seen_foreground = ShownIndex(seen.fg, seen.attrs.bold != 0);
                const bool right = seen_background == want_background && (!glyph || seen_foreground == foreground);
                if (!right && shown.wrong_cells++ == 0)
                    shown.first_wrong = "(" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ") '" +
                                        std::string(1, static_cast<char>(cell.character)) + "' seen " +
                                        std::to_string(seen_foreground) + " on " + std::to_string(seen_background) +
                                        ", the machine's " + std::to_string(foreground) + " on " +
                                        std::to_string(background);
            }
        // The logo's white (row 9, column 17) through the panel's darkening.
        if (emu::g_machine.text[8][16].attribute == 0x0F) panel_seen = true;
        if (panel_seen && emu::g_machine.text[8][16].character != ' ') {
            VTermScreenCell logo;
            vterm_screen_get_cell(e.screen, VTermPos{8, 16}, &logo);
            const int index = ShownIndex(logo.fg, logo.attrs.bold != 0);
            if (index >= 0) shown.logo_steps[index] = true;
        }
    };
    const vhost::Outcome outcome = vhost::Run(options);
    EXPECT_EQ(outcome.exit_code, 0);
    std::string exit;
    terminal::RenderExit(view, emu::g_machine, exit);
    shown.bytes += exit;
    vterm_free(e.vt);
    return shown;
}

bool AnySgr(const std::string& bytes, int low, int high) {
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
        size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end >= bytes.size() || bytes[end] != 'm') continue;
        const std::string parameters = bytes.substr(at + 2, end - at - 2) + ";";
        for (size_t start = 0, semicolon; (semicolon = parameters.find(';', start)) != std::string::npos;
             start = semicolon + 1) {
            const int value = atoi(parameters.substr(start, semicolon - start).c_str());
            if (value >= low && value <= high) return true;
        }
    }
    return false;
}

TEST(BrightColours, EveryCellOfTheShowInItsColourInEachKindOfTerminal) {
    struct Row {
        const char* term;
        Model model;
        bool sends_bright;  // SGR 90-97
        bool sends_bold;
    };
    const Row rows[] = {
        {"xterm", Model::kXterm, true, false},
        {"Eterm", Model::kDrawnDark, false, true},
        {"eterm-color", Model::kDrawnDark, false, true},
        {"linux", Model::kSetsBold, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.term);
        const Shown shown = PlayTo(row.term, row.model);
        EXPECT_EQ(shown.wrong_cells, 0) << "first " << shown.first_wrong;
        EXPECT_EQ(AnySgr(shown.bytes, 90, 97), row.sends_bright);
        EXPECT_EQ(AnySgr(shown.bytes, 1, 1), row.sends_bold);
        // White, then light and dark grey on the way down to black.
        for (int index : {15, 7, 8}) EXPECT_TRUE(shown.logo_steps[index]) << "the logo seen in " << index;
    }
}

// Where the last foreground was bright, or is not known, the Linux console
// is told normal intensity before a dark one; nowhere else.
TEST(BrightColours, NormalIntensitySaidWhereBoldMayStay) {
    struct Case {
        const char* term;
        uint32_t from;
        uint32_t to;
        const char* expected;
    };
    const Case cases[] = {
        {"linux", 15, 7, "\x1b[22;37m"}, {"linux", terminal::kNoColour, 7, "\x1b[22;37m"},
        {"linux", 7, 15, "\x1b[97m"},    {"linux", 7, 3, "\x1b[33m"},
        {"linux", 9, 12, "\x1b[94m"},    {"xterm", 15, 7, "\x1b[37m"},
    };
    for (const Case& c : cases) {
        terminal::View view;
        terminal::StartView(view, emu::g_machine, SixteenColoursOf(c.term), 80, 25);
        view.sgr_foreground = c.from;
        view.sgr_background = 0;
        std::string out;
        terminal::SetAttributes(view, terminal::ShownCell{'x', c.to, 0}, out);
        EXPECT_EQ(out, c.expected) << c.term << " " << c.from << " -> " << c.to;
    }
}

}  // namespace
