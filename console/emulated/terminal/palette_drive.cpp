// The terminal's palette entries set from the emulated DAC, entry by entry.
#include "console/emulated/terminal/palette_drive.h"

#include "console/emulated/machine.h"
#include "console/emulated/terminal/render_steps.h"

namespace terminal {

bool PaletteDrivable(const FoundPalette& palette) {
    for (int slot = 0; slot < 16; ++slot)
        if (!palette.known[slot]) return false;
    return true;
}

namespace {

void DrawAgainIn(View& view, ColourMode mode, bool palette_indices) {
    view.mode = mode;
    view.palette_indices = palette_indices;
    ForgetShown(view);
    view.sgr_foreground = kNoColour;
    view.sgr_background = kNoColour;
    // A clear takes the old colours away at once, and where the terminal
    // erases in the background paints the blanks in the new form for free.
    if (view.owned) view.clear_due = true;
}

}  // namespace

void DrawInPaletteEntries(View& view) { DrawAgainIn(view, ColourMode::kAnsi16, true); }

void DrawInDirectColour(View& view, ColourMode mode) { DrawAgainIn(view, mode, false); }

// One OSC 4 carries every entry a step changes, as pairs of index and
// colour: a darkening step of three colours costs one string, not three.
void AppendPaletteChanges(FoundPalette& palette, uint16_t text_colours_shown, std::string& out) {
    const size_t start = out.size();
    for (uint8_t colour = 0; colour < 16; ++colour) {
        if ((text_colours_shown & (1u << colour)) == 0) continue;
        const uint8_t entry = AnsiIndexOfTextColour(colour);
        const emu::Rgb6 wanted = emu::TextColour(colour);
        // An entry not yet set holds the terminal's own colour, whatever its
        // nearest 6-bit value.
        if (palette.changed[entry] && palette.sent[entry] == wanted) continue;
        AppendPalettePair(out, start, entry, wanted);
        palette.sent[entry] = wanted;
        palette.changed[entry] = true;
        palette.driven = true;
    }
    ClosePalettePairs(out, start);
}

}  // namespace terminal
