// The colour form terminals answer palette and colour queries in.
#include "console/emulated/ansi/rgb_colour.h"

#include <string.h>

namespace terminal {

// Reads the three components in one pass over the bytes, each scaled by its own digit count, so
// their lengths may differ.
bool ParseRgbColour(const uint8_t* bytes, size_t length, uint16_t (&rgb16)[3]) {
    if (length < 4 || memcmp(bytes, "rgb:", 4) != 0) return false;
    size_t i = 4;
    for (int component = 0; component < 3; ++component) {
        uint32_t value = 0;
        uint32_t digits = 0;
        while (i < length && bytes[i] != '/') {
            const uint8_t b = bytes[i];
            uint32_t digit;
            if (b >= '0' && b <= '9')
                digit = b - '0';
            else if (b >= 'a' && b <= 'f')
                digit = b - 'a' + 10u;
            else if (b >= 'A' && b <= 'F')
                digit = b - 'A' + 10u;
            else
                return false;
            value = value * 16 + digit;
            if (++digits > 4) return false;
            ++i;
        }
        // An empty component would leave max at 0 and divide by zero below.
        if (digits == 0) return false;
        const uint32_t max = (1u << (4 * digits)) - 1;
        // Adding half of max rounds to nearest; four digits at most keep the sum within 32 bits
        // (ffff gives 4294868992).
        rgb16[component] = static_cast<uint16_t>((value * 65535u + max / 2) / max);
        if (component < 2) {
            if (i >= length) return false;
            ++i;  // the '/'
        } else if (i != length) {
            // A slash after the third component ends its digit loop too, and is refused here.
            return false;
        }
    }
    return true;
}

}  // namespace terminal
