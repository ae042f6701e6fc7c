// Feeding a terminal emulator what a slow line delivers: this libvterm
// loses its place when an OSC string is split between two writes, so the
// bytes from an unterminated OSC on wait for the rest of it.
#pragma once

#include <stddef.h>

#include <string>

namespace farterm {

// How much of `bytes` can go to libvterm now: all of it, or up to the ESC
// that opens an OSC string not yet terminated by BEL or ST.
inline size_t WholeStringsLength(const std::string& bytes) {
    size_t open = std::string::npos;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (open == std::string::npos) {
            if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']')
                open = i++;
            else if (bytes[i] == '\x1b' && i + 1 == bytes.size())
                return i;  // ESC alone: maybe an OSC
        } else if (bytes[i] == '\x07') {
            open = std::string::npos;
        } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
            open = std::string::npos;
            ++i;
        } else if (bytes[i] == '\x1b' && i + 1 == bytes.size()) {
            return open;
        }
    }
    return open == std::string::npos ? bytes.size() : open;
}

}  // namespace farterm
