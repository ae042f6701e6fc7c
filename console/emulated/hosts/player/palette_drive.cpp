// The terminal's palette entries set from the emulated DAC, entry by entry.
#include "console/emulated/hosts/player/palette_drive.h"

#include "console/emulated/ansi/render_steps.h"
#include "console/emulated/machine/machine.h"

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

namespace {

// The value an entry shows in `mode` once it is back to what was reported.
uint32_t ReportedAs(const FoundPalette& palette, ColourMode mode, uint32_t entry) {
    if (entry == kNoColour || mode == ColourMode::kAnsi16) return entry;
    const uint16_t* c = palette.reported16[entry];
    const Rgb8 rgb{static_cast<uint8_t>(c[0] >> 8), static_cast<uint8_t>(c[1] >> 8), static_cast<uint8_t>(c[2] >> 8)};
    if (mode == ColourMode::kIndexed256) return Nearest256(rgb);
    return (uint32_t{rgb.red} << 16) | (uint32_t{rgb.green} << 8) | rgb.blue;
}

}  // namespace

void DrawInDirectColour(View& view, ColourMode mode, const FoundPalette& palette) {
    if (!view.palette_indices || !view.owned) return DrawAgainIn(view, mode, false);
    // Each cell is taken to show what its entries will show once the
    // palette is back, so that only the cells whose look that changes are
    // drawn again: a blank in an entry reported as the show's black is not.
    view.mode = mode;
    view.palette_indices = false;
    // The attributes in force too: an entry's SGR draws what the entry
    // will show.
    view.sgr_foreground = ReportedAs(palette, mode, view.sgr_foreground);
    view.sgr_background = ReportedAs(palette, mode, view.sgr_background);
    // Only the cells known to be shown hold entries: the others (beyond a
    // small terminal's edge, or forgotten since) may still hold the direct
    // colours of an earlier way out, before a stop.
    for (int row = 0; row < emu::kRows; ++row)
        for (int column = 0; column < emu::kColumns; ++column) {
            if (!view.shown_known[row][column]) continue;
            ShownCell& cell = view.shown[row][column];
            cell.foreground = ReportedAs(palette, mode, cell.foreground);
            cell.background = ReportedAs(palette, mode, cell.background);
        }
}

uint16_t ColoursInChangedEntries(const FoundPalette& palette) {
    uint16_t colours = 0;
    for (uint8_t colour = 0; colour < 16; ++colour)
        if (palette.changed[AnsiIndexOfTextColour(colour)]) colours = static_cast<uint16_t>(colours | 1u << colour);
    return colours;
}

// One OSC 4 carries the entries a step changes, as pairs of index and
// colour: a darkening step of three colours costs one string, not three.
void AppendPaletteChanges(FoundPalette& palette, uint16_t text_colours, std::string& out) {
    PaletteSet set = PaletteSetFor(palette);
    for (uint8_t colour = 0; colour < 16; ++colour) {
        if ((text_colours & (1u << colour)) == 0) continue;
        const uint8_t entry = AnsiIndexOfTextColour(colour);
        const emu::Rgb6 wanted = emu::TextColour(colour);
        // An entry not yet set holds the terminal's own colour, whatever its
        // nearest 6-bit value: it is left alone only where that is exactly
        // the colour wanted.
        const bool exact = ReportedExactly(palette, entry, wanted);
        if (palette.changed[entry] ? palette.sent[entry] == wanted : exact) continue;
        AppendPalettePair(out, set, entry, wanted);
        palette.sent[entry] = wanted;
        palette.changed[entry] = !exact;
        palette.driven = true;
    }
    ClosePaletteSet(out, set);
}

}  // namespace terminal
