// The Linux console's map and its ESC ] P strings.
#include "console/emulated/ansi/console_palette.h"

#include <stdio.h>

#include "console/emulated/ansi/escapes.h"

namespace terminal {

void ConsoleMapEntries(const uint8_t (&map)[kConsoleMapBytes], uint16_t (&rgb16)[kConsoleColours][3]) {
    for (int entry = 0; entry < kConsoleColours; ++entry)
        for (int component = 0; component < 3; ++component)
            rgb16[entry][component] = static_cast<uint16_t>(map[3 * entry + component] * 0x101);
}

bool AppendConsolePaletteEntry(std::string& out, int entry, Rgb8 colour) {
    if (entry < 0 || entry >= kConsoleColours) return false;
    // The console reads exactly seven hex digits after the P: one for the
    // entry, two for each component.
    char digits[8];
    snprintf(digits, sizeof digits, "%x%02x%02x%02x", static_cast<unsigned>(entry), colour.red, colour.green,
             colour.blue);
    out += kConsolePaletteEntry;
    out += digits;
    return true;
}

}  // namespace terminal
