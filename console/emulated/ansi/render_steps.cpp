// The renderer's escape sequences, each keeping the view's picture of the terminal true.
#include "console/emulated/ansi/render_steps.h"

#include <stdio.h>
#include <string.h>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/render_ansi_bbs.h"

namespace terminal {

void AppendNumber(std::string& out, uint32_t value) {
    char digits[12];
    const int length = snprintf(digits, sizeof digits, "%u", value);
    out.append(digits, static_cast<size_t>(length));
}

void AppendColour(std::string& out, ColourMode mode, uint32_t colour, bool background) {
    switch (mode) {
        case ColourMode::kTrueColour:
            out += background ? "48;2;" : "38;2;";
            AppendNumber(out, colour >> 16);
            out += ';';
            AppendNumber(out, (colour >> 8) & 0xFF);
            out += ';';
            AppendNumber(out, colour & 0xFF);
            break;
        case ColourMode::kIndexed256:
            out += background ? "48;5;" : "38;5;";
            AppendNumber(out, colour);
            break;
        case ColourMode::kAnsi16:
            // 30-37/40-47 for the dark eight, 90-97/100-107 for the bright.
            AppendNumber(out, (colour < 8 ? (background ? 40u : 30u) : (background ? 100u - 8 : 90u - 8)) + colour);
            break;
    }
}

void AppendCursorPosition(std::string& out, int row, int column, bool both) {
    out += kCsiPrefix;
    if (both || row != 0 || column != 0) AppendNumber(out, static_cast<uint32_t>(row + 1));
    if (both || column != 0) {
        out += ';';
        AppendNumber(out, static_cast<uint32_t>(column + 1));
    }
    out += 'H';
}

void AppendRelative(std::string& out, uint32_t count, char final_byte) {
    out += kCsiPrefix;
    if (count != 1) AppendNumber(out, count);
    out += final_byte;
}

namespace {

// Along the row, from `from` to `to`: backspaces for a step or two back,
// else the shorter of CUF/CUB and a carriage return with CUF.
void AppendAlongRow(std::string& out, int from, int to) {
    if (to == from) return;
    if (to == 0) {
        out += '\r';
    } else if (to > from) {
        std::string forward;
        AppendRelative(forward, static_cast<uint32_t>(to - from), 'C');
        std::string from_start = "\r";
        AppendRelative(from_start, static_cast<uint32_t>(to), 'C');
        out += from_start.size() < forward.size() ? from_start : forward;
    } else if (from - to <= 2) {
        out.append(static_cast<size_t>(from - to), '\b');
    } else {
        std::string back;
        AppendRelative(back, static_cast<uint32_t>(from - to), 'D');
        std::string from_start = "\r";
        AppendRelative(from_start, static_cast<uint32_t>(to), 'C');
        out += from_start.size() < back.size() ? from_start : back;
    }
}

}  // namespace

// The shortest of the motions that reach (row, column) from where the
// cursor is known to stand: an absolute position, or a move up or down (a
// carriage return and line feed to the next row's start) and one along the
// row. A bare line feed is never sent: a terminal may take it as a new line.
void MoveCursorTo(View& view, int row, int column, std::string& out) {
    if (view.cursor_row == row && view.cursor_column == column) return;
    std::string best;
    AppendCursorPosition(best, row, column, !view.capabilities.moves_relative);
    if (view.capabilities.moves_relative && view.cursor_row >= 0 && view.cursor_column >= 0) {
        std::string candidate;
        if (row > view.cursor_row) {
            AppendRelative(candidate, static_cast<uint32_t>(row - view.cursor_row), 'B');
        } else if (row < view.cursor_row) {
            AppendRelative(candidate, static_cast<uint32_t>(view.cursor_row - row), 'A');
        }
        AppendAlongRow(candidate, view.cursor_column, column);
        if (candidate.size() < best.size()) best = candidate;
        // A line feed on the terminal's last row would scroll it; row is
        // within the terminal, so the row above it is not the last.
        if (row == view.cursor_row + 1) {
            candidate = "\r\n";
            AppendAlongRow(candidate, 0, column);
            if (candidate.size() < best.size()) best = candidate;
        }
    }
    out += best;
    view.cursor_row = row;
    view.cursor_column = column;
}

namespace {

// The colours are the 16's indices (the nearest of them, or the terminal's
// own entries) only in the 16 colours; direct colours take no bold.
bool BrightByBold(const View& view) { return view.capabilities.bright_by_bold && view.mode == ColourMode::kAnsi16; }

// Where SGR 90-97 leave bold behind, a dark foreground after a bright one
// (or after one not known, which may have been bright) says normal
// intensity first.
bool IntensityToSay(const View& view, uint32_t foreground) {
    return view.capabilities.bright_sets_bold && view.mode == ColourMode::kAnsi16 && foreground < 8 &&
           (view.sgr_foreground == kNoColour || view.sgr_foreground >= 8);
}

}  // namespace

void SetAttributes(View& view, const ShownCell& cell, std::string& out) {
    if (BrightByBold(view)) {
        SetAnsiBbsAttributes(view, cell, out);
        return;
    }
    const bool background_changes = cell.background != view.sgr_background;
    const bool foreground_changes = cell.foreground != kNoColour && cell.foreground != view.sgr_foreground;
    if (!background_changes && !foreground_changes) return;
    out += kCsiPrefix;
    if (foreground_changes) {
        if (IntensityToSay(view, cell.foreground)) out += "22;";
        AppendColour(out, view.mode, cell.foreground, false);
        view.sgr_foreground = cell.foreground;
    }
    if (background_changes) {
        if (foreground_changes) out += ';';
        AppendColour(out, view.mode, cell.background, true);
        view.sgr_background = cell.background;
    }
    out += 'm';
}

bool DrawableAsIs(const View& view, const ShownCell& cell) {
    const uint32_t background = BrightByBold(view) ? cell.background & 7 : cell.background;
    return background == view.sgr_background &&
           (cell.foreground == kNoColour || cell.foreground == view.sgr_foreground);
}

void PutGlyph(View& view, const ShownCell& cell, std::string& out) {
    AppendGlyph(out, cell.glyph, view.capabilities.cp437_bytes);
    if (++view.cursor_column >= view.columns) {
        // The cursor waits in the last column for a wrap that the next glyph
        // would make; where it stands is no longer certain.
        view.cursor_row = -1;
        view.cursor_column = -1;
    }
}

void RepeatGlyph(View& view, const ShownCell& cell, uint16_t count, std::string& out) {
    const size_t glyph_bytes = GlyphBytes(cell.glyph, view.capabilities.cp437_bytes);
    const size_t repeat_bytes = count < 10 ? 4 : count < 100 ? 5 : 6;
    if (!view.capabilities.repeats_glyphs || view.cursor_column < 0 || glyph_bytes * count <= repeat_bytes) {
        for (uint16_t i = 0; i < count; ++i) PutGlyph(view, cell, out);
        return;
    }
    AppendRelative(out, count, 'b');
    view.cursor_column += count;
    if (view.cursor_column >= view.columns) {
        view.cursor_row = -1;
        view.cursor_column = -1;
    }
}

void ForgetShown(View& view) { memset(view.shown_known, 0, sizeof view.shown_known); }

}  // namespace terminal
