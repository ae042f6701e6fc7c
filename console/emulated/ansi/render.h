// Drawing the emulated screen into a terminal: what the terminal shows is
// kept cell by cell, and each frame sends only the cells whose visible
// appearance changed, with the colours and cursor motions it needs.
#pragma once

#include <stdint.h>

#include <string>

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

struct View {
    ColourMode mode;
    bool synchronized_output;  // DEC mode 2026 around each frame
    uint16_t columns;          // the terminal's size
    uint16_t rows;

    // Until the first mode set the terminal shows what it showed when the
    // program started, which cannot be read back: only cells the program has
    // written are drawn then. Afterwards every cell within 80x25 is ours.
    bool owned;
    uint32_t mode_sets_at_start;
    // Every later mode set clears the terminal for real too: another
    // program may have written to it meanwhile.
    uint32_t mode_sets_seen;
    // The terminal erases in the background in force (terminfo's bce): a
    // clear can then paint the screen's blank cells itself.
    bool erases_in_background;
    // The terminal repeats the last glyph on CSI n b (terminfo's rep): a run
    // of one glyph in one colour costs a glyph and a few bytes.
    bool repeats_glyphs;
    // Until then, too, the machine's rows stand where the terminal's cursor
    // was found: machine row r is terminal row r + found_row_offset. When
    // the machine scrolls, the terminal scrolls with it, or the offset grows
    // while there is room below.
    int found_row_offset;
    uint32_t scrolls_seen;
    bool written[emu::kRows][emu::kColumns];
    // Sent right after the clear that takes the screen over.
    std::string after_clear;

    // A caller's ANSI-BBS terminal instead of an xterm-like one: see
    // StartAnsiBbsView.
    bool ansi_bbs;
    bool cp437_bytes;      // glyphs as the PC character set's own bytes
    bool palette_indices;  // text colour c always as the same ANSI colour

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
};

// Takes the machine as it stands as the screen found, its rows from terminal
// row `found_row_offset` (counted from 0) down.
void StartView(View& view, ColourMode mode, bool synchronized_output, uint16_t columns, uint16_t rows,
               int found_row_offset = 0);

// For the terminals of BBS callers, which know ANSI.SYS's subset and wrap
// as soon as the last column is written: 80x25, the 16 colours as SGR
// 30-37/40-47 with bold for the bright eight, cursor moves as CSI r;c H
// only, no DEC private modes, and never the bottom right cell, whose write
// would scroll the screen. With `palette_indices` each text colour keeps its
// ANSI colour and the caller's palette takes the fades; else the cells are
// recoloured with the nearest of the 16.
void StartAnsiBbsView(View& view, bool cp437_bytes, bool palette_indices);

// The ANSI colour (0-15) text colour `colour` is drawn as while
// `palette_indices` holds.
uint8_t AnsiIndexOfTextColour(uint8_t colour);

// A new terminal size: everything visible is drawn again.
void ResizeView(View& view, uint16_t columns, uint16_t rows);

// Appends to `out` what brings the terminal to the machine's present
// screen; appends nothing when the terminal already shows it.
void RenderFrame(View& view, std::string& out);

// The way out: attributes back to the terminal's defaults, and the cursor
// visible where the machine's cursor stands, whatever its shape.
void RenderExit(View& view, std::string& out);

// The colour value a 6-bit colour is sent as in `mode`.
uint32_t TerminalColour(ColourMode mode, emu::Rgb6 colour);

}  // namespace terminal
