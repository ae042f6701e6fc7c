// The renderer: the machine's screen against what the terminal shows, as escape sequences.
#include "console/emulated/terminal/render.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "console/emulated/terminal/render_ansi_bbs.h"
#include "console/emulated/terminal/render_steps.h"

namespace terminal {
namespace {

// The code points 00h and FFh show nothing on the PC, like a blank.
bool BlankGlyph(uint8_t character) { return character == 0x20 || character == 0x00 || character == 0xFF; }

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
bool Ours(const View& view, uint8_t row, uint8_t column) {
    return view.owned || view.written[row][column] || emu::g_machine.written[row][column];
}

// The cells a frame changes, in the screen's order.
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
};
FrameChanges g_changes;

constexpr uint16_t kFewCells = 16;

void DrawChange(View& view, const FrameChanges& frame, const Change& change, std::string& out) {
    // Across a gap of a few unchanged cells that look the same in the
    // attributes in force, writing them again is cheaper than a move.
    const int gap = change.column - view.cursor_column;
    if (view.cursor_row == change.terminal_row && gap > 0 && gap <= 3) {
        bool fill = true;
        for (int c = view.cursor_column; c < change.column && fill; ++c)
            fill = !frame.changed[change.row][c] && view.shown_known[change.row][c] && view.written[change.row][c] &&
                   DrawableAsIs(view, view.shown[change.row][c]);
        if (fill)
            for (int c = view.cursor_column; c < change.column; ++c) PutGlyph(view, view.shown[change.row][c], out);
    }
    MoveCursorTo(view, change.terminal_row, change.column, out);
    SetAttributes(view, change.cell, out);
    PutGlyph(view, change.cell, out);
}

// The changes in `order`, each run of one cell repeated along a row drawn
// as its first glyph and a repeat where that is shorter.
void DrawChanges(View& view, const FrameChanges& frame, const uint16_t* order, uint16_t count, std::string& out) {
    for (uint16_t i = 0; i < count;) {
        const Change& first = frame.cells[order[i]];
        DrawChange(view, frame, first, out);
        uint16_t run = 1;
        while (i + run < count) {
            const Change& next = frame.cells[order[i + run]];
            if (next.terminal_row != first.terminal_row || next.column != first.column + run ||
                !(next.cell == first.cell))
                break;
            ++run;
        }
        i = static_cast<uint16_t>(i + run);
        if (run > 1) RepeatGlyph(view, first.cell, static_cast<uint16_t>(run - 1), out);
    }
}

struct Pen {
    int cursor_row, cursor_column;
    uint32_t foreground, background;
};
Pen PenOf(const View& view) { return {view.cursor_row, view.cursor_column, view.sgr_foreground, view.sgr_background}; }
void SetPen(View& view, const Pen& pen) {
    view.cursor_row = pen.cursor_row;
    view.cursor_column = pen.cursor_column;
    view.sgr_foreground = pen.foreground;
    view.sgr_background = pen.background;
}

// Row by row, the attributes set wherever they change; or one colour at a
// time, one SGR per colour and cursor moves between its cells. A darkening
// frame that changes every colour is cheaper the second way, a scene's
// text the first: both are made, the shorter is sent.
void DrawCheaperOrder(View& view, FrameChanges& frame, std::string& out) {
    // Kept between frames, so that no frame allocates.
    static std::string by_rows;
    static std::string by_colour;
    by_rows.clear();
    by_colour.clear();
    const Pen start = PenOf(view);
    for (uint16_t i = 0; i < frame.count; ++i) frame.order[i] = i;
    DrawChanges(view, frame, frame.order, frame.count, by_rows);
    view.rows_order_bytes = by_rows.size();
    view.colour_order_bytes = by_rows.size();
    // A few cells cost the same either way; an ANSI-BBS terminal moves
    // its cursor only by absolute position, which the colour order needs
    // more of, and its callers' tests read the scenes' text in order.
    if (frame.count <= kFewCells || view.ansi_bbs) {
        out += by_rows;
        return;
    }
    const Pen after_rows = PenOf(view);

    SetPen(view, start);
    // By background, then foreground; blanks, whose foreground does not
    // show, last within their background; the screen's order within each.
    std::stable_sort(frame.order, frame.order + frame.count, [&frame](uint16_t a, uint16_t b) {
        const ShownCell& x = frame.cells[a].cell;
        const ShownCell& y = frame.cells[b].cell;
        return x.background != y.background ? x.background < y.background : x.foreground < y.foreground;
    });
    DrawChanges(view, frame, frame.order, frame.count, by_colour);
    view.colour_order_bytes = by_colour.size();

    if (by_rows.size() <= by_colour.size()) {
        out += by_rows;
        SetPen(view, after_rows);
    } else {
        out += by_colour;
    }
}

// The machine scrolled the screen as found: what the view knows moves up a
// row with it, and so does the terminal, unless there is room below the
// machine's last row to take it.
void FollowScrolls(View& view, std::string& out) {
    uint32_t count = emu::g_machine.scrolls - view.scrolls_seen;
    view.scrolls_seen = emu::g_machine.scrolls;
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
    out += "\x1b[0m\x1b[2J";
    view.sgr_foreground = kNoColour;
    view.sgr_background = kNoColour;
    ForgetShown(view);
    view.cursor_row = -1;
    view.cursor_column = -1;
    if (view.erases_in_background) {
        const ShownCell blank{' ', kNoColour, blank_background};
        SetAttributes(view, blank, out);
        const int rows = view.rows < emu::kRows ? view.rows : emu::kRows;
        const int columns = view.columns < emu::kColumns ? view.columns : emu::kColumns;
        if (view.rows <= emu::kRows && view.columns <= emu::kColumns) {
            out += "\x1b[2J";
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
    // ANSI.SYS and its heirs clear to black, which is their background
    // colour 0.
    if (view.ansi_bbs) ClearedToBlack(view);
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

void StartView(View& view, ColourMode mode, bool synchronized_output, uint16_t columns, uint16_t rows,
               int found_row_offset) {
    view.mode = mode;
    view.ansi_bbs = false;
    view.cp437_bytes = false;
    view.palette_indices = false;
    view.text_colours_shown = 0;
    view.cells_at = 0;
    view.cleared = false;
    view.synchronized_output = synchronized_output;
    view.columns = columns;
    view.rows = rows;
    view.owned = false;
    view.mode_sets_at_start = emu::g_machine.mode_sets;
    view.mode_sets_seen = emu::g_machine.mode_sets;
    view.erases_in_background = false;
    view.repeats_glyphs = false;
    view.found_row_offset = found_row_offset;
    view.scrolls_seen = emu::g_machine.scrolls;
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

void RenderFrame(View& view, std::string& out) {
    const size_t start = out.size();
    const emu::Machine& m = emu::g_machine;

    if (!view.owned && m.mode_sets != view.mode_sets_at_start) {
        view.owned = true;
        view.found_row_offset = 0;
    }
    if (view.owned && m.mode_sets != view.mode_sets_seen) view.clear_due = true;
    view.mode_sets_seen = m.mode_sets;
    if (!view.owned) FollowScrolls(view, out);
    const int offset = view.found_row_offset;

    // Sixteen text colours, looked up once a frame instead of once a cell.
    uint32_t colours[16];
    for (uint8_t c = 0; c < 16; ++c)
        colours[c] = view.palette_indices ? AnsiIndexOfTextColour(c) : TerminalColour(view.mode, emu::TextColour(c));

    view.cleared = view.clear_due;
    if (view.clear_due) Clear(view, colours[0], out);

    const uint8_t visible_columns = static_cast<uint8_t>(view.columns < emu::kColumns ? view.columns : emu::kColumns);
    const bool cursor_wanted = (m.cursor_start & 0x20) == 0;

    FrameChanges& frame = g_changes;
    frame.count = 0;
    view.text_colours_shown = 0;
    view.cells_at = out.size();
    view.rows_order_bytes = 0;
    view.colour_order_bytes = 0;
    memset(frame.changed, 0, sizeof frame.changed);
    for (uint8_t row = 0; row < emu::kRows && row + offset < view.rows; ++row) {
        for (uint8_t column = 0; column < visible_columns; ++column) {
            if (!Ours(view, row, column)) continue;
            // Writing the bottom right cell would scroll an ANSI-BBS terminal.
            if (view.ansi_bbs && row + offset == view.rows - 1 && column == view.columns - 1) continue;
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
        if (view.cursor_visible != 0 && !view.ansi_bbs) {
            out += "\x1b[?25l";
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
        if (view.cursor_visible != 1 && !view.ansi_bbs) {
            out += "\x1b[?25h";
            view.cursor_visible = 1;
        }
    } else if (view.cursor_visible != 0 && !view.ansi_bbs) {
        out += "\x1b[?25l";
        view.cursor_visible = 0;
    }

    if (view.synchronized_output && out.size() > start) {
        out.insert(start, "\x1b[?2026h");
        view.cells_at += sizeof "\x1b[?2026h" - 1;
        out += "\x1b[?2026l";
    }
}

void RenderExit(View& view, std::string& out) {
    RenderFrame(view, out);
    out += "\x1b[0m";
    view.sgr_foreground = kNoColour;
    view.sgr_background = kNoColour;
    int row = emu::g_machine.cursor_row + view.found_row_offset;
    int column = emu::g_machine.cursor_column;
    if (row >= view.rows) row = view.rows - 1;
    if (column >= view.columns) column = view.columns - 1;
    MoveCursorTo(view, row, column, out);
    if (!view.ansi_bbs) out += "\x1b[?25h";
    view.cursor_visible = 1;
}

}  // namespace terminal
