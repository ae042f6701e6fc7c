// Drawing the emulated screen into a terminal: what the terminal shows is
// kept cell by cell, and each frame sends only the cells whose visible
// appearance changed, with the colours and cursor motions it needs.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/capabilities.h"
#include "console/emulated/ansi/colour.h"
#include "console/emulated/machine/machine.h"

namespace terminal {

// A colour as the terminal is asked for it: 0xRRGGBB in 24-bit colour, else
// the palette index. kNoColour: not known, or of no account (the foreground
// of a blank).
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

struct ShownCell {
    uint8_t glyph;  // PC character set code; blank cells hold a space
    uint32_t foreground;
    uint32_t background;

    friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// The cells a frame changes, in the screen's order: the renderer's scratch,
// kept in the view so that no frame allocates and nothing is shared.
struct Change {
    uint8_t row;
    uint8_t column;
    int terminal_row;
    ShownCell cell;
};
struct FrameChanges {
    Change cells[emu::kRows * emu::kColumns];
    uint16_t count;
    bool changed[emu::kRows][emu::kColumns];
    uint16_t order[emu::kRows * emu::kColumns];
    // The cells drawn in either order, before the cheaper is sent.
    std::string by_rows;
    std::string by_colour;
};

struct View {
    // What the terminal can do, as it was started.
    Capabilities capabilities;
    // The colours the cells are drawn in now: the direct colours the
    // terminal takes, or with `palette_indices` its own 16 entries.
    ColourMode mode;
    bool palette_indices;  // text colour c always as the same ANSI colour
    uint16_t columns;      // the terminal's size
    uint16_t rows;

    // Until the first mode set the terminal shows what it showed when the
    // program started, which cannot be read back: only cells the program has
    // written are drawn then. Afterwards every cell within 80x25 is ours.
    bool owned;
    uint32_t mode_sets_at_start;
    // Every later mode set clears the terminal for real too: another
    // program may have written to it meanwhile.
    uint32_t mode_sets_seen;
    // Until then, too, the machine's rows stand where the terminal's cursor
    // was found: machine row r is terminal row r + found_row_offset. When
    // the machine scrolls, the terminal scrolls with it, or the offset grows
    // while there is room below.
    int found_row_offset;
    uint32_t scrolls_seen;
    bool written[emu::kRows][emu::kColumns];
    // Sent right after the clear that takes the screen over.
    std::string after_clear;

    ShownCell shown[emu::kRows][emu::kColumns];
    bool shown_known[emu::kRows][emu::kColumns];
    bool clear_due;

    // After the last frame: the text colours the terminal shows (bit c: a
    // glyph's or a cell's colour c), and where in its output the cells
    // begin, after any clear: a palette's changes go there.
    uint16_t text_colours_shown;
    size_t cells_at;
    bool cleared;  // the last frame began with a clear

    // What the last frame's cells cost in either order (the cheaper is sent).
    size_t rows_order_bytes;
    size_t colour_order_bytes;

    // The terminal's state as our output left it; -1 or kNoColour: unknown.
    int cursor_row;
    int cursor_column;
    int cursor_visible;
    uint32_t sgr_foreground;
    uint32_t sgr_background;

    FrameChanges changes;
};

// Takes `machine` as it stands as the screen found, its rows from terminal
// row `found_row_offset` (counted from 0) down, in the capabilities' colours.
void StartView(View& view, const emu::Machine& machine, const Capabilities& capabilities, uint16_t columns,
               uint16_t rows, int found_row_offset = 0);

// For the terminals of BBS callers (see AnsiBbsCapabilities), which are
// 80x25. With `palette_indices` each text colour keeps its ANSI colour and
// the caller's palette takes the fades; else the cells are recoloured with
// the nearest of the 16.
void StartAnsiBbsView(View& view, const emu::Machine& machine, const Capabilities& capabilities, bool palette_indices);

// A new terminal size: everything visible is drawn again.
void ResizeView(View& view, uint16_t columns, uint16_t rows);

// Appends to `out` what brings the terminal to `machine`'s present screen;
// appends nothing when the terminal already shows it.
void RenderFrame(View& view, const emu::Machine& machine, std::string& out);

// The way out: attributes back to the terminal's defaults, and the cursor
// visible where the machine's cursor stands, whatever its shape.
void RenderExit(View& view, const emu::Machine& machine, std::string& out);

// The colour value a 6-bit colour is sent as in `mode`.
uint32_t TerminalColour(ColourMode mode, emu::Rgb6 colour);

}  // namespace terminal
