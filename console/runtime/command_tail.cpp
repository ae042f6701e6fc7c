/*
 * Scans a command tail by its length, counting arguments or copying one out, and brings
 * zero-terminated strings into the same Text form.
 */
#include "console/runtime/command_tail.h"

namespace {

inline bool IsSeparator(uint8_t byte) { return byte <= 0x20; }

}  // namespace

uint32_t CountTailArguments(const uint8_t* tail, size_t length) {
    uint32_t count = 0;
    bool inside = false;
    for (size_t i = 0; i < length; ++i) {
        const bool separator = IsSeparator(tail[i]);
        // An argument counts at its first byte, so the last one needs no separator after it.
        if (!separator && !inside) ++count;
        inside = !separator;
    }
    return count;
}

Text TailArgument(const uint8_t* tail, size_t length, uint32_t n) {
    Text text;
    text.length = 0;
    if (n == 0) return text;
    uint32_t current = 0;
    size_t i = 0;
    while (i < length) {
        while (i < length && IsSeparator(tail[i])) ++i;
        if (i == length) break;
        if (++current == n) {
            while (i < length && !IsSeparator(tail[i])) {
                // Bytes beyond 255 are passed over but not stored, which also keeps the 8-bit
                // length from wrapping to 0.
                if (text.length < sizeof text.chars) text.chars[text.length++] = static_cast<char>(tail[i]);
                ++i;
            }
            return text;
        }
        while (i < length && !IsSeparator(tail[i])) ++i;
    }
    return text;
}

Text TextFromZeroTerminated(const char* chars, size_t limit) {
    Text text;
    text.length = 0;
    // With the cap at 255, the 8-bit length can always reach the limit.
    if (limit > sizeof text.chars) limit = sizeof text.chars;
    while (text.length < limit && chars[text.length] != 0) {
        text.chars[text.length] = chars[text.length];
        ++text.length;
    }
    return text;
}
