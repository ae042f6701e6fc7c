// The terminal's palette as found, dimmed step for step with the emulated DAC.
#include "console/emulated/terminal/found_palette.h"

#include <stdio.h>
#include <string.h>

#include "console/emulated/terminal/colour.h"

namespace terminal {
namespace {

// Rounds to the nearest of 64 levels: FFFFh gives 63 and 8080h gives 32. The product is taken in
// 32 bits, as 65535 * 63 would not fit in 16.
uint8_t SixBits(uint16_t value16) { return static_cast<uint8_t>((uint32_t{value16} * 63 + 32767) / 65535); }

uint8_t Lowered(uint8_t component, uint32_t steps) {
    // Stops at 0 instead of wrapping: 10 lowered by 12 is 0.
    return component > steps ? static_cast<uint8_t>(component - steps) : 0;
}

void AppendPaletteEntry(std::string& out, int slot, emu::Rgb6 colour) {
    const Rgb8 rgb = Rgb8FromDac(colour);
    char sequence[40];
    const int length =
        slot == kForegroundSlot
            ? snprintf(sequence, sizeof sequence, "\x1b]10;rgb:%02x/%02x/%02x\x1b\\", rgb.red, rgb.green, rgb.blue)
            : snprintf(sequence, sizeof sequence, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", slot, rgb.red, rgb.green,
                       rgb.blue);
    out.append(sequence, static_cast<size_t>(length));
}

}  // namespace

const char kPaletteResetSequences[] = "\x1b]104\x1b\\\x1b]110\x1b\\";

void ClearFoundPalette(FoundPalette& palette) { memset(&palette, 0, sizeof palette); }

void RecordFoundColour(FoundPalette& palette, int slot, const uint16_t (&rgb16)[3]) {
    // Slot 0 is refused along with those out of range, so it is never marked known here and
    // AppendDimmedPalette passes it over.
    if (slot < 1 || slot >= kPaletteSlots) return;
    const emu::Rgb6 colour{SixBits(rgb16[0]), SixBits(rgb16[1]), SixBits(rgb16[2])};
    palette.found[slot] = colour;
    // The terminal already shows this colour, so a dimming by 0 steps sends nothing.
    palette.sent[slot] = colour;
    palette.known[slot] = true;
}

emu::Rgb6 DimmedColour(emu::Rgb6 found, uint32_t steps) {
    return {Lowered(found.red, steps), Lowered(found.green, steps), Lowered(found.blue, steps)};
}

void AppendDimmedPalette(FoundPalette& palette, uint32_t steps, std::string& out) {
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        if (!palette.known[slot]) continue;
        // Dimmed from the colour found, not the one last sent, so `steps` is a total: a component
        // found at 40 goes to 30 at 10 steps and to 28 at 12, and fewer steps brighten it again.
        const emu::Rgb6 colour = DimmedColour(palette.found[slot], steps);
        // Only changes are sent; an entry that has reached black costs no more bytes however far
        // the steps go on.
        if (colour == palette.sent[slot]) continue;
        AppendPaletteEntry(out, slot, colour);
        palette.sent[slot] = colour;
        // Stays true even if the colours return to those found; of the code here, only
        // ClearFoundPalette takes it back.
        palette.touched = true;
    }
}

}  // namespace terminal
