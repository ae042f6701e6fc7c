// Drawing for ANSI-BBS terminals: ANSI.SYS's colours, the view's start for
// a caller.
#include "console/emulated/ansi/render_ansi_bbs.h"

#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/render_steps.h"

namespace terminal {
namespace {

void AppendParameter(std::string& out, bool& first, uint32_t value) {
    if (!first) out += ';';
    first = false;
    AppendNumber(out, value);
}

}  // namespace

void StartAnsiBbsView(View& view, const emu::Machine& machine, const Capabilities& capabilities, bool palette_indices) {
    StartView(view, machine, capabilities, emu::kColumns, emu::kRows);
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
    out += kCsiPrefix;
    if (reset) AppendParameter(out, first, 0);
    if (foreground >= 8 && (reset || view.sgr_foreground < 8)) AppendParameter(out, first, 1);
    if (reset || (foreground & 7) != (view.sgr_foreground & 7)) AppendParameter(out, first, 30 + (foreground & 7));
    if (reset || background != view.sgr_background) AppendParameter(out, first, 40 + background);
    out += 'm';
    view.sgr_foreground = foreground;
    view.sgr_background = background;
}

}  // namespace terminal
