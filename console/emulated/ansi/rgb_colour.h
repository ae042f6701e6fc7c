// The colour form terminals answer palette and colour queries in.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace terminal {

// "rgb:R/G/B" with 1 to 4 hex digits per component, scaled to 16 bits
// ("f" is ffff, "80" is 8080). False for anything else, `rgb16` then
// partly written.
bool ParseRgbColour(const uint8_t* bytes, size_t length, uint16_t (&rgb16)[3]);

}  // namespace terminal
