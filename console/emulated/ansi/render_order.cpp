// The changed cells of a frame in the shorter of two orders, runs of one
// glyph repeated where the terminal takes a repeat.
#include "console/emulated/ansi/render_order.h"

#include <algorithm>

#include "console/emulated/ansi/render_steps.h"

namespace terminal {

namespace {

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

}  // namespace

// Row by row, the attributes set wherever they change; or one colour at a
// time, one SGR per colour and cursor moves between its cells. A darkening
// frame that changes every colour is cheaper the second way, a scene's
// text the first: both are made, the shorter is sent.
void DrawCheaperOrder(View& view, FrameChanges& frame, std::string& out) {
    std::string& by_rows = frame.by_rows;
    std::string& by_colour = frame.by_colour;
    by_rows.clear();
    by_colour.clear();
    const Pen start = PenOf(view);
    for (uint16_t i = 0; i < frame.count; ++i) frame.order[i] = i;
    DrawChanges(view, frame, frame.order, frame.count, by_rows);
    view.rows_order_bytes = by_rows.size();
    view.colour_order_bytes = by_rows.size();
    // A few cells cost the same either way; a terminal that moves its
    // cursor only by absolute position (an ANSI-BBS one) needs more of that
    // in the colour order, and its callers' tests read the scenes' text in
    // order.
    if (frame.count <= kFewCells || !view.capabilities.moves_relative) {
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

}  // namespace terminal
