#include "effects/effects.h"

#include "console/platform.h"

// 64 steps, not 63: a 6-bit component is black after at most 63, and the last
// step finds everything black and writes it back unchanged. The count is what
// fixes the darkening's length at 64 frames, whatever the colours were.
//
// Entry 0 is left alone: it is the background of every text the script
// writes, so darkening it would be invisible at best. Each entry is read,
// lowered and written before the next one is read, and every access sets its
// own index, so nothing depends on the DAC's auto-increment after three
// components.
void DarkenPalette() {
    for (uint8_t step = 1; step <= 64; ++step) {
        WaitForRetrace();
        uint8_t index = 1;
        do {
            uint8_t red, green, blue;
            ReadPaletteEntry(index, red, green, blue);
            if (red > 0) --red;
            if (green > 0) --green;
            if (blue > 0) --blue;
            WritePaletteEntry(index, red, green, blue);
        } while (++index != 0);
    }
}
