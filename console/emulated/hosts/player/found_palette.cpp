// The terminal's palette as found, dimmed step for step with the emulated DAC.
#include "console/emulated/hosts/player/found_palette.h"

#include <stdio.h>
#include <string.h>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/escapes.h"

namespace terminal {
namespace {

uint8_t SixBits(uint16_t value16) { return static_cast<uint8_t>((uint32_t{value16} * 63 + 32767) / 65535); }

uint8_t Lowered(uint8_t component, uint32_t steps) {
    return component > steps ? static_cast<uint8_t>(component - steps) : 0;
}

}  // namespace

void AppendPaletteEntry(std::string& out, int slot, emu::Rgb6 colour) {
    const Rgb8 rgb = Rgb8FromDac(colour);
    char sequence[40];
    const char* default_colour = slot == kForegroundSlot ? kOscForeground : kOscBackground;
    const int length = slot >= kForegroundSlot
                           ? snprintf(sequence, sizeof sequence, "%srgb:%02x/%02x/%02x%s", default_colour, rgb.red,
                                      rgb.green, rgb.blue, kStringTerminator)
                           : snprintf(sequence, sizeof sequence, "%s%d;rgb:%02x/%02x/%02x%s", kOscPaletteEntry, slot,
                                      rgb.red, rgb.green, rgb.blue, kStringTerminator);
    out.append(sequence, static_cast<size_t>(length));
}

namespace {

// Exactly as reported: the terminal's own value to the last bit.
void AppendReported(std::string& out, PaletteSet& set, const FoundPalette& palette, int slot) {
    const uint16_t* c = palette.reported16[slot];
    char text[24];
    snprintf(text, sizeof text, "rgb:%04x/%04x/%04x", c[0], c[1], c[2]);
    if (slot < kForegroundSlot) return AppendPalettePairText(out, set, slot, text);
    ClosePaletteSet(out, set);
    out += slot == kForegroundSlot ? kOscForeground : kOscBackground;
    out += text;
    out += kStringTerminator;
}

}  // namespace

PaletteSet PaletteSetFor(const FoundPalette& palette) {
    PaletteSet set;
    // Only a first pair seen to take and a second seen dropped (or never
    // tried, where one entry alone had a step to go) tells against several;
    // where no set takes, how they are grouped changes nothing.
    if (palette.probe_took && !palette.probe_taken[1]) set.most_pairs = 1;
    return set;
}

void ClearFoundPalette(FoundPalette& palette) { memset(&palette, 0, sizeof palette); }

void RecordFoundColour(FoundPalette& palette, int slot, const uint16_t (&rgb16)[3]) {
    if (slot < 0 || slot >= kPaletteSlots) return;
    const emu::Rgb6 colour{SixBits(rgb16[0]), SixBits(rgb16[1]), SixBits(rgb16[2])};
    palette.found[slot] = colour;
    for (int c = 0; c < 3; ++c) palette.reported16[slot][c] = rgb16[c];
    palette.sent[slot] = colour;
    palette.known[slot] = true;
}

emu::Rgb6 DimmedColour(emu::Rgb6 found, uint32_t steps) {
    return {Lowered(found.red, steps), Lowered(found.green, steps), Lowered(found.blue, steps)};
}

namespace {

// Which of the probe's entries `slot` is, or -1.
int ProbeEntry(const FoundPalette& palette, int slot) {
    if (!palette.probe_asked) return -1;
    for (int i = 0; i < palette.probe_count; ++i)
        if (palette.probe_slots[i] == slot) return i;
    return -1;
}

uint8_t OneUp(uint8_t component, uint8_t found) {
    return component < found ? static_cast<uint8_t>(component + 1) : component;
}

// Some terminals (mlterm) take a default background set to the default
// foreground's colour as a cue to change the foreground, and then the
// background with it: the background stops a step short of the colour the
// foreground holds (black text on white fades to a black of 1, not 0).
emu::Rgb6 ApartFromForeground(const FoundPalette& palette, emu::Rgb6 colour) {
    if (!palette.known[kForegroundSlot] || colour != palette.sent[kForegroundSlot]) return colour;
    const emu::Rgb6& found = palette.found[kBackgroundSlot];
    return {OneUp(colour.red, found.red), OneUp(colour.green, found.green), OneUp(colour.blue, found.blue)};
}

// True when `slot`'s colour after `steps` is new to the terminal, which is
// then taken to have it.
bool DimmedChange(FoundPalette& palette, int slot, uint32_t steps, emu::Rgb6& colour) {
    if (!palette.known[slot]) return false;
    // The probe has taken its entry one step down already: the fade does
    // not take it back up.
    if (ProbeEntry(palette, slot) >= 0 && steps < 1 && !palette.reset) return false;
    colour = DimmedColour(palette.found[slot], steps);
    if (slot == kBackgroundSlot) colour = ApartFromForeground(palette, colour);
    if (colour == palette.sent[slot]) return false;
    palette.sent[slot] = colour;
    palette.changed[slot] = true;
    palette.touched = true;
    return true;
}

}  // namespace

void AppendDimmedPalette(FoundPalette& palette, uint32_t steps, std::string& out) {
    // The entries in OSC 4, then the foreground in its OSC 10 and the
    // background in its OSC 11.
    PaletteSet set = PaletteSetFor(palette);
    emu::Rgb6 colour;
    // A terminal whose answer showed the probe's set ignored would show no
    // step of the entries' fade (a whole show's worth of OSC 4, over 13 KB);
    // its default colours are set by OSC 10 and 11, which it may still take.
    const bool entries_ignored = palette.probe_answered && !palette.probe_took;
    for (int slot = 1; slot < kForegroundSlot && !entries_ignored; ++slot)
        if (DimmedChange(palette, slot, steps, colour)) AppendPalettePair(out, set, slot, colour);
    ClosePaletteSet(out, set);
    if (DimmedChange(palette, kForegroundSlot, steps, colour)) AppendPaletteEntry(out, kForegroundSlot, colour);
    AppendDimmedBackground(palette, steps, out);
}

void AppendDimmedBackground(FoundPalette& palette, uint32_t steps, std::string& out) {
    emu::Rgb6 colour;
    if (DimmedChange(palette, kBackgroundSlot, steps, colour)) AppendPaletteEntry(out, kBackgroundSlot, colour);
}

void AppendPaletteRestore(FoundPalette& palette, std::string& out, RestoredSlots slots) {
    PaletteSet set = PaletteSetFor(palette);
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        if (!palette.changed[slot]) continue;
        if (slot == kBackgroundSlot && slots == RestoredSlots::kAllButBackground) continue;
        AppendReported(out, set, palette, slot);
        palette.sent[slot] = palette.found[slot];
        palette.changed[slot] = false;
    }
    ClosePaletteSet(out, set);
    palette.reset = true;
    palette.driven = false;
}

std::string WholePaletteRestore(const FoundPalette& palette) {
    std::string out;
    PaletteSet set = PaletteSetFor(palette);
    for (int slot = 0; slot < kPaletteSlots; ++slot)
        if (palette.known[slot]) AppendReported(out, set, palette, slot);
    ClosePaletteSet(out, set);
    return out;
}

bool AppendPaletteProbe(FoundPalette& palette, std::string& out) {
    PaletteSet set;
    std::string asks;
    for (int slot = 1; slot < kForegroundSlot && palette.probe_count < kProbeEntries; ++slot) {
        emu::Rgb6 colour;
        if (!DimmedChange(palette, slot, 1, colour)) continue;
        AppendPalettePair(out, set, slot, colour);
        asks += kOscPaletteEntry + std::to_string(slot) + ";?" + kStringTerminator;
        palette.probe_slots[palette.probe_count] = slot;
        palette.probe_colours[palette.probe_count] = colour;
        ++palette.probe_count;
    }
    ClosePaletteSet(out, set);
    out += asks;
    palette.probe_asked = palette.probe_count != 0;
    return palette.probe_asked;
}

void RecordProbeReply(FoundPalette& palette, int slot, const uint16_t (&rgb16)[3]) {
    const int entry = ProbeEntry(palette, slot);
    if (entry < 0) return;
    const bool taken =
        emu::Rgb6{SixBits(rgb16[0]), SixBits(rgb16[1]), SixBits(rgb16[2])} == palette.probe_colours[entry];
    palette.probe_taken[entry] = taken;
    if (entry == 0) {
        palette.probe_took = taken;
        palette.probe_answered = true;
    }
    // A pair dropped left the entry as found, and the fade's next step has
    // to be sent to it.
    if (!taken) palette.sent[slot] = palette.found[slot];
}

bool ReportedExactly(const FoundPalette& palette, int slot, emu::Rgb6 colour) {
    // Two hex digits a component are taken as that byte repeated: ab as abab.
    const Rgb8 rgb = Rgb8FromDac(colour);
    const uint16_t* c = palette.reported16[slot];
    return palette.known[slot] && c[0] == rgb.red * 257u && c[1] == rgb.green * 257u && c[2] == rgb.blue * 257u;
}

bool PaletteRestoreOwed(const FoundPalette& palette) {
    return palette.driven || (palette.touched && !palette.reset) || palette.changed[kBackgroundSlot];
}

}  // namespace terminal
