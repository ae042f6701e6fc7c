// The Linux console's 16 colours: its console map as the GIO_CMAP ioctl
// gives it, read as a terminal's reported palette entries, and one colour
// set with ESC ] P. Pure: the ioctl and the writes are the host's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "console/emulated/ansi/colour.h"

namespace terminal {

constexpr int kConsoleColours = 16;
// Red, green and blue of each colour, 8 bits each, in ANSI colour order.
constexpr size_t kConsoleMapBytes = size_t{3} * kConsoleColours;

// Each colour of the map scaled to 16 bits a component (v as v * 257), as
// an OSC 4 answer's rgb: colour is read: index i is palette entry i.
void ConsoleMapEntries(const uint8_t (&map)[kConsoleMapBytes], uint16_t (&rgb16)[kConsoleColours][3]);

// ESC ] P n rrggbb: colour `entry` (0-15, ANSI order) of this console set
// to `colour`. False, with nothing appended, for an entry outside 0-15.
bool AppendConsolePaletteEntry(std::string& out, int entry, Rgb8 colour);

}  // namespace terminal
