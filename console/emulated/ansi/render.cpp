// The renderer: the machine's screen against what the terminal shows, as escape sequences.
#include "console/emulated/ansi/render.h"

#include <stdio.h>
#include <string.h>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/render_order.h"
#include "console/emulated/ansi/render_steps.h"

namespace terminal {
namespace {

// What a cell looks like: a blank, or a glyph whose colour matches its
// background, shows only its background.
ShownCell Appearance(const emu::Cell& cell, const uint32_t (&colours)[16]) {
    const uint32_t foreground = colours[cell.attribute & 0x0F];
    const uint32_t background = colours[(cell.attribute >> 4) & 0x07];
    if (BlankGlyph(cell.character) || foreground == background) return {' ', kNoColour, background};
    return {cell.character, foreground, background};
}

// Before the first mode set: a cell the console wrote is drawn whatever the
// terminal is believed to show there, a blank over the found text included.
bool Ours(const View& view, const emu::Machine& machine, uint8_t row, uint8_t column) {
    return view.owned || view.written[row][column] || machine.written[row][column];
}

// The machine scrolled the screen as found: what the view knows moves up a
// row with it, and so does the terminal, unless there is room below the
// machine's last row to take it.
void FollowScrolls(View& view, const emu::Machine& machine, std::string& out) {
    uint32_t count = machine.scrolls - view.scrolls_seen;
    view.scrolls_seen = machine.scrolls;
    if (count > emu::kRows) count = emu::kRows;
    for (uint32_t i = 0; i < count; ++i) {
        memmove(view.shown[0], view.shown[1], sizeof view.shown[0] * (emu::kRows - 1));
        memmove(view.shown_known[0], view.shown_known[1], sizeof view.shown_known[0] * (emu::kRows - 1));
        memmove(view.written[0], view.written[1], sizeof view.written[0] * (emu::kRows - 1));
        memset(view.shown_known[emu::kRows - 1], 0, sizeof view.shown_known[0]);
        memset(view.written[emu::kRows - 1], 0, sizeof view.written[0]);
        if (view.found_row_offset + emu::kRows < view.rows) {
            ++view.found_row_offset;
        } else {
            // A line feed on the last row scrolls the terminal's whole screen.
            MoveCursorTo(view, view.rows - 1, 0, out);
            out += '\n';
        }
    }
}

void ClearedToBlack(View& view) {
    view.cursor_row = view.cursor_column = -1;
    for (auto& row : view.shown)
        for (ShownCell& cell : row) cell = {' ', kNoColour, 0};
    memset(view.shown_known, 1, sizeof view.shown_known);
}

// Beyond the 80x25 cells the terminal shows its own default colours. Where
// it erases in the background in force, the clear paints the blank cells
// too (the whole screen where it is no larger, else row by row), instead of
// 2,000 blanks drawn one by one.
void Clear(View& view, uint32_t blank_background, std::string& out) {
    // Where the clear is to leave black, it is said in black: ANSI.SYS and
    // its heirs clear in the attribute in force, and so does a caller's
    // xterm-like terminal (bce), whose own default background may be white.
    out += view.capabilities.clears_to_black ? kSgrResetOnBlack : kSgrReset;
    out += kEraseScreen;
    view.sgr_foreground = kNoColour;
    view.sgr_background = view.capabilities.clears_to_black ? 0 : kNoColour;
    ForgetShown(view);
    view.cursor_row = -1;
    view.cursor_column = -1;
    if (view.capabilities.erases_in_background) {
        const ShownCell blank{' ', kNoColour, blank_background};
        SetAttributes(view, blank, out);
        const int rows = view.rows < emu::kRows ? view.rows : emu::kRows;
        const int columns = view.columns < emu::kColumns ? view.columns : emu::kColumns;
        if (view.rows <= emu::kRows && view.columns <= emu::kColumns) {
            out += kEraseScreen;
        } else {
            for (int row = 0; row < rows; ++row) {
                MoveCursorTo(view, row, 0, out);
                AppendRelative(out, static_cast<uint32_t>(columns), 'X');
            }
        }
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                view.shown[row][column] = blank;
                view.shown_known[row][column] = true;
            }
    }
    if (view.capabilities.clears_to_black) ClearedToBlack(view);
    out += view.after_clear;
    view.after_clear.clear();
    view.clear_due = false;
}

}  // namespace

uint32_t TerminalColour(ColourMode mode, emu::Rgb6 colour) {
    const Rgb8 rgb = Rgb8FromDac(colour);
    switch (mode) {
        case ColourMode::kTrueColour: return (uint32_t{rgb.red} << 16) | (uint32_t{rgb.green} << 8) | rgb.blue;
        case ColourMode::kIndexed256: return Nearest256(rgb);
        case ColourMode::kAnsi16: return Nearest16(rgb);
    }
    return 0;
}

void StartView(View& view, const emu::Machine& machine, const Capabilities& capabilities, uint16_t columns,
               uint16_t rows, int found_row_offset) {
    view.capabilities = capabilities;
    view.mode = capabilities.colours;
    view.palette_indices = false;
    view.text_colours_shown = 0;
    view.cells_at = 0;
    view.cleared = false;
    view.columns = columns;
    view.rows = rows;
    view.owned = false;
    view.mode_sets_at_start = machine.mode_sets;
    view.mode_sets_seen = machine.mode_sets;
    view.found_row_offset = found_row_offset;
    view.scrolls_seen = machine.scrolls;
    memset(view.written, 0, sizeof view.written);
    view.after_clear.clear();
    ForgetShown(view);
    view.clear_due = false;
    view.cursor_row = -1;
    view.cursor_column = -1;
    view.cursor_visible = -1;
    view.sgr_foreground = kNoColour;
    view.sgr_background = kNoColour;
}

void ResizeView(View& view, uint16_t columns, uint16_t rows) {
    view.columns = columns;
    view.rows = rows;
    ForgetShown(view);
    view.cursor_row = -1;
    view.cursor_column = -1;
    // Whatever the terminal made of our cells while it changed size (rewrap,
    // reflow) is cleared, once the screen is ours to clear.
    if (view.owned) view.clear_due = true;
}

void RenderFrame(View& view, const emu::Machine& m, std::string& out) {
    const size_t start = out.size();

    if (!view.owned && m.mode_sets != view.mode_sets_at_start) {
        view.owned = true;
        view.found_row_offset = 0;
    }
    if (view.owned && m.mode_sets != view.mode_sets_seen) view.clear_due = true;
    view.mode_sets_seen = m.mode_sets;
    if (!view.owned) FollowScrolls(view, m, out);
    const int offset = view.found_row_offset;

    // Sixteen text colours, looked up once a frame instead of once a cell.
    uint32_t colours[16];
    for (uint8_t c = 0; c < 16; ++c)
        colours[c] = view.palette_indices ? AnsiIndexOfTextColour(c) : TerminalColour(view.mode, emu::TextColour(c));

    view.cleared = view.clear_due;
    if (view.clear_due) Clear(view, colours[0], out);

    const uint8_t visible_columns = static_cast<uint8_t>(view.columns < emu::kColumns ? view.columns : emu::kColumns);
    const bool cursor_wanted = (m.cursor_start & 0x20) == 0;

    FrameChanges& frame = view.changes;
    frame.count = 0;
    view.text_colours_shown = 0;
    view.cells_at = out.size();
    view.rows_order_bytes = 0;
    view.colour_order_bytes = 0;
    memset(frame.changed, 0, sizeof frame.changed);
    for (uint8_t row = 0; row < emu::kRows && row + offset < view.rows; ++row) {
        for (uint8_t column = 0; column < visible_columns; ++column) {
            if (!Ours(view, m, row, column)) continue;
            // Writing the bottom right cell would scroll such a terminal.
            if (view.capabilities.last_cell_scrolls && row + offset == view.rows - 1 && column == view.columns - 1)
                continue;
            view.written[row][column] = true;
            const emu::Cell& source = m.text[row][column];
            const ShownCell cell = Appearance(source, colours);
            view.text_colours_shown |= static_cast<uint16_t>(1u << ((source.attribute >> 4) & 0x07));
            if (cell.foreground != kNoColour)
                view.text_colours_shown |= static_cast<uint16_t>(1u << (source.attribute & 0x0F));
            if (view.shown_known[row][column] && view.shown[row][column] == cell) continue;
            frame.changed[row][column] = true;
            frame.cells[frame.count++] = {row, column, row + offset, cell};
        }
    }

    if (frame.count > 0) {
        // Every frame's first move is absolute: another program's output
        // may have moved the cursor since the last.
        view.cursor_row = -1;
        view.cursor_column = -1;
        // A visible cursor would be seen running over the cells.
        if (view.cursor_visible != 0 && view.capabilities.hides_cursor) {
            out += kHideCursor;
            view.cursor_visible = 0;
        }
        DrawCheaperOrder(view, frame, out);
        for (uint16_t i = 0; i < frame.count; ++i) {
            const Change& change = frame.cells[i];
            view.shown[change.row][change.column] = change.cell;
            view.shown_known[change.row][change.column] = true;
        }
    }

    if (cursor_wanted) {
        int row = m.cursor_row + offset;
        int column = m.cursor_column;
        if (row >= view.rows) row = view.rows - 1;
        if (column >= view.columns) column = view.columns - 1;
        MoveCursorTo(view, row, column, out);
        if (view.cursor_visible != 1 && view.capabilities.hides_cursor) {
            out += kShowCursor;
            view.cursor_visible = 1;
        }
    } else if (view.cursor_visible != 0 && view.capabilities.hides_cursor) {
        out += kHideCursor;
        view.cursor_visible = 0;
    }

    if (view.capabilities.synchronized_output && out.size() > start) {
        out.insert(start, kBeginSynchronizedUpdate);
        view.cells_at += sizeof kBeginSynchronizedUpdate - 1;
        out += kEndSynchronizedUpdate;
    }
}

void RenderExit(View& view, const emu::Machine& machine, std::string& out) {
    RenderFrame(view, machine, out);
    out += kSgrReset;
    view.sgr_foreground = kNoColour;
    view.sgr_background = kNoColour;
    int row = machine.cursor_row + view.found_row_offset;
    int column = machine.cursor_column;
    if (row >= view.rows) row = view.rows - 1;
    if (column >= view.columns) column = view.columns - 1;
    MoveCursorTo(view, row, column, out);
    if (view.capabilities.hides_cursor) out += kShowCursor;
    view.cursor_visible = 1;
}

}  // namespace terminal
