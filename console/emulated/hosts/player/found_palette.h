// The terminal's own palette as it reported it at start, and as it dims
// with the emulated DAC while the screen as found is still shown: plain
// state, no I/O.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/palette_set.h"
#include "console/emulated/machine/machine.h"

namespace terminal {

// Palette entries 0-15 of the terminal, its default foreground (slot 16)
// and its default background (slot 17), on the 0-63 scale. Entry 0 is not
// dimmed with the screen as found: the DAC's entry 0 is never darkened
// either; it is known so that the show's black can be drawn in it and put
// back. The default background is what the screen as found stands on, the
// PC's background there, which the VGA shows black once the opening is
// over: it dims with the palette and stays dark through the show, wall to
// wall, until the terminal is handed back; never to the foreground's colour.
constexpr int kPaletteSlots = 18;
constexpr int kForegroundSlot = 16;
constexpr int kBackgroundSlot = 17;
constexpr int kProbeEntries = 2;

struct FoundPalette {
    emu::Rgb6 found[kPaletteSlots];
    uint16_t reported16[kPaletteSlots][3];  // exactly as reported, 16 bits a component
    bool known[kPaletteSlots];
    emu::Rgb6 sent[kPaletteSlots];  // what the terminal was last told
    bool changed[kPaletteSlots];    // set to anything but what it reported
    bool touched;                   // any entry was changed
    bool reset;                     // the restore has been sent or scheduled
    bool driven;                    // entries set to the show's colours since the last restore
    // The check that sets take effect at all (some terminals answer the
    // queries and ignore every set) and that one OSC 4 may carry several
    // pairs (some take its first pair and drop the rest): two entries set in
    // one string and asked back, `probe_slots[0]` in its first pair.
    bool probe_asked;
    int probe_count;  // 2, or 1 where only one entry has a step to go
    int probe_slots[kProbeEntries];
    emu::Rgb6 probe_colours[kProbeEntries];
    bool probe_taken[kProbeEntries];  // its answer was the colour set
    bool probe_took;                  // the first pair's: sets take effect
    bool probe_answered;              // the first pair's answer came
};

void ClearFoundPalette(FoundPalette& palette);

// A reply's colour, scaled to 16 bits per component, for `slot`; replies
// for slots that were not asked about are dropped.
void RecordFoundColour(FoundPalette& palette, int slot, const uint16_t (&rgb16)[3]);

// A found colour after `steps` darkening steps of the DAC, each of which
// takes every non-zero component one down.
emu::Rgb6 DimmedColour(emu::Rgb6 found, uint32_t steps);

// OSC 4 (OSC 10 for the foreground slot, OSC 11 for the background's)
// setting `slot` to `colour`.
void AppendPaletteEntry(std::string& out, int slot, emu::Rgb6 colour);

// A set for this terminal: kPairsPerSet pairs to a string, or one where the
// probe's first pair took and its second did not.
PaletteSet PaletteSetFor(const FoundPalette& palette);

// OSC 4 (and OSC 10, OSC 11 for the default colours) for every known slot
// whose colour after `steps` differs from what the terminal was last sent.
void AppendDimmedPalette(FoundPalette& palette, uint32_t steps, std::string& out);

// The default background alone at its colour after `steps`, for the frames
// after the screen as found: black once the opening is through, and dark
// again after a stop put it back.
void AppendDimmedBackground(FoundPalette& palette, uint32_t steps, std::string& out);

// Every entry the player changed back to exactly what the terminal reported
// (a palette set by a theme at login as much as the built-in one); entries
// never reported were never changed, so nothing resets them. The default
// background too only where the terminal is handed back: at the end of the
// opening it stays dark.
enum class RestoredSlots : uint8_t { kAll, kAllButBackground };
void AppendPaletteRestore(FoundPalette& palette, std::string& out, RestoredSlots slots = RestoredSlots::kAll);

// Whether the terminal reported `slot` as exactly the colour `colour` is
// sent as: setting it to `colour` changes nothing.
bool ReportedExactly(const FoundPalette& palette, int slot, emu::Rgb6 colour);

// Two entries set one step darker than they were found, as the opening's
// first darkening step sets them anyway, in one OSC 4 of two pairs, and
// asked back: false where no entry has a step to go (all black).
bool AppendPaletteProbe(FoundPalette& palette, std::string& out);
// A palette answer after the start-up queries: the probe's, if for one of its slots.
void RecordProbeReply(FoundPalette& palette, int slot, const uint16_t (&rgb16)[3]);

// Whether entries are still changed and owe a restore on the way out.
bool PaletteRestoreOwed(const FoundPalette& palette);

// Every entry the terminal reported set back to it, changed or not: made in
// advance for a way out that cannot look at what changed (a fault's).
std::string WholePaletteRestore(const FoundPalette& palette);

}  // namespace terminal
