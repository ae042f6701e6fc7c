// OSC 4 strings of up to kPairsPerSet pairs.
#include "console/emulated/ansi/palette_set.h"

#include <stdio.h>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/escapes.h"

namespace terminal {

// Builds OSC 4 strings across calls: `set.pairs` counts the pairs in the open one, which stays
// unterminated until ClosePaletteSet runs.
void AppendPalettePairText(std::string& out, PaletteSet& set, int entry, const char* colour_text) {
    // With seven pairs held, closing zeroes the count, so the eighth opens a new string.
    if (set.pairs >= set.most_pairs) ClosePaletteSet(out, set);
    out += set.pairs == 0 ? kOscPaletteEntry : ";";
    out += std::to_string(entry);
    out += ';';
    out += colour_text;
    ++set.pairs;
}

void AppendPalettePair(std::string& out, PaletteSet& set, int entry, emu::Rgb6 colour) {
    const Rgb8 rgb = Rgb8FromDac(colour);
    char text[16];
    // At most 12 characters and the null.
    snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", rgb.red, rgb.green, rgb.blue);
    AppendPalettePairText(out, set, entry, text);
}

void ClosePaletteSet(std::string& out, PaletteSet& set) {
    // With no string open, nothing is appended.
    if (set.pairs != 0) out += kStringTerminator;
    set.pairs = 0;
}

}  // namespace terminal
