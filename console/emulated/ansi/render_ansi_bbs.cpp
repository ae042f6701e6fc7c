// Drawing for ANSI-BBS terminals: ANSI.SYS's colours, bytes of the PC
// character set, the view's start for a caller.
#include "console/emulated/ansi/render_ansi_bbs.h"

#include <stdio.h>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/render_steps.h"

namespace terminal {
namespace {

// The text colours in ANSI order: blue and red trade places.
const uint8_t kAnsiOfTextColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

void AppendParameter(std::string& out, bool& first, uint32_t value) {
    if (!first) out += ';';
    first = false;
    char digits[12];
    const int length = snprintf(digits, sizeof digits, "%u", value);
    out.append(digits, static_cast<size_t>(length));
}

}  // namespace

uint8_t AnsiIndexOfTextColour(uint8_t colour) { return kAnsiOfTextColour[colour & 0x0F]; }

void StartAnsiBbsView(View& view, bool cp437_bytes, bool palette_indices) {
    StartView(view, ColourMode::kAnsi16, false, emu::kColumns, emu::kRows);
    view.ansi_bbs = true;
    view.cp437_bytes = cp437_bytes;
    view.palette_indices = palette_indices;
}

// Bold is such a terminal's only way to the bright eight, and only a reset
// takes it off again, which takes the background with it. There are no
// bright backgrounds either: a bright one is drawn as its dark half.
void SetAnsiBbsAttributes(View& view, const ShownCell& cell, std::string& out) {
    const uint32_t foreground = cell.foreground != kNoColour ? cell.foreground : view.sgr_foreground;
    const uint32_t background = cell.background & 7;
    const bool foreground_changes = foreground != view.sgr_foreground;
    if (!foreground_changes && background == view.sgr_background) return;
    const bool reset =
        foreground_changes && (view.sgr_foreground == kNoColour || (view.sgr_foreground >= 8 && foreground < 8));
    bool first = true;
    out += "\x1b[";
    if (reset) AppendParameter(out, first, 0);
    if (foreground >= 8 && (reset || view.sgr_foreground < 8)) AppendParameter(out, first, 1);
    if (reset || (foreground & 7) != (view.sgr_foreground & 7)) AppendParameter(out, first, 30 + (foreground & 7));
    if (reset || background != view.sgr_background) AppendParameter(out, first, 40 + background);
    out += 'm';
    view.sgr_foreground = foreground;
    view.sgr_background = background;
}

void AppendGlyph(std::string& out, uint8_t glyph, bool cp437_bytes) {
    if (cp437_bytes) {
        // As a byte, a control code's picture would be the control itself.
        out.push_back(glyph >= 0x20 && glyph != 0x7F ? static_cast<char>(glyph) : '?');
        return;
    }
    AppendUtf8(out, CodepointFromCp437(glyph));
}

}  // namespace terminal
