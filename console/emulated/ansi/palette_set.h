// Palette entries set in OSC 4 strings of pairs of index and colour: a
// darkening step of three colours costs one string, not three. Shared by
// every host that drives a terminal's palette.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/machine/machine.h"

namespace terminal {

// At most kPairsPerSet pairs to a string: some terminals ignore a whole
// OSC 4 that carries eight pairs or more. A string is opened by the first
// pair appended and closed by ClosePaletteSet, or by the pair that would
// overfill it.
constexpr int kPairsPerSet = 7;
struct PaletteSet {
    int pairs = 0;  // in the string still open
    int most_pairs = kPairsPerSet;
};

// Entry `entry` set to the DAC colour `colour`, as rgb:rr/gg/bb.
void AppendPalettePair(std::string& out, PaletteSet& set, int entry, emu::Rgb6 colour);
// Entry `entry` set to `colour_text`, a colour in any form the terminal reads.
void AppendPalettePairText(std::string& out, PaletteSet& set, int entry, const char* colour_text);
void ClosePaletteSet(std::string& out, PaletteSet& set);

}  // namespace terminal
