// The show drawn in the terminal's own 16 palette entries, which then take
// the emulated DAC's colours as they change, as a VGA's screen follows its
// DAC: a darkening step costs a few palette changes, not a redrawn screen.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/hosts/player/found_palette.h"

namespace terminal {

// Every entry the 16 colours are drawn in was reported, so each can be set
// and put back exactly.
bool PaletteDrivable(const FoundPalette& palette);

// From the next frame on, text colour c is drawn as palette entry
// AnsiIndexOfTextColour(c); everything is drawn again.
void DrawInPaletteEntries(View& view);

// From the next frame on, every cell is drawn in direct colour in `mode`:
// what stays on the screen no longer depends on the terminal's palette once
// it is back to what the terminal reported. Cells drawn in the palette's
// entries are drawn again where that changes their look.
void DrawInDirectColour(View& view, ColourMode mode, const FoundPalette& palette);

// OSC 4 for the palette entry of each text colour in `text_colours` (bit c:
// colour c; those the terminal shows, as the last frame left them, and any
// other to be made ready) whose colour, through the machine's colour map and
// DAC, is not what the entry holds.
void AppendPaletteChanges(FoundPalette& palette, uint16_t text_colours, std::string& out);

// The text colours whose entries hold something else than the terminal
// reported.
uint16_t ColoursInChangedEntries(const FoundPalette& palette);

}  // namespace terminal
