// A palette terminal's part that libvterm does not play: OSC 4's changes of
// palette entries, taken into libvterm's palette so its cells show them, and
// the colours set read in the form the terminal answers them.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vterm.h>

#include <string>
#include <vector>

namespace farterm {

// A colour as set, two hex digits a component widened to four as a terminal
// answers them; any other form as it is.
inline std::string WidenedColour(const std::string& colour) {
    unsigned c[3];
    char widened[32];
    if (colour.size() != 12 || sscanf(colour.c_str(), "rgb:%2x/%2x/%2x", &c[0], &c[1], &c[2]) != 3) return colour;
    snprintf(widened, sizeof widened, "rgb:%04x/%04x/%04x", c[0] * 257, c[1] * 257, c[2] * 257);
    return widened;
}

// OSC 4's pairs of entry and colour (`text` without the OSC's opening and
// terminator), with two or four hex digits a component as the player sends
// them, into libvterm's palette, each entry set added to `entries_set`
// where given; anything else is left alone.
inline void TakeSetColours(VTerm* vt, const std::string& text, std::vector<int>* entries_set = nullptr) {
    if (text.rfind("4;", 0) != 0) return;
    const char* at = text.c_str() + 2;
    for (;;) {
        char* end;
        const long entry = strtol(at, &end, 10);
        if (end == at || strncmp(end, ";rgb:", 5) != 0) return;
        at = end + 5;
        unsigned component[3];
        int width = 0;
        for (int c = 0; c < 3; ++c) {
            component[c] = static_cast<unsigned>(strtoul(at, &end, 16));
            width = static_cast<int>(end - at);
            if (width == 0 || width > 4 || (c < 2 && *end != '/')) return;
            at = c < 2 ? end + 1 : end;
        }
        if (width == 4)
            for (unsigned& value : component) value >>= 8;
        VTermColor colour;
        vterm_color_rgb(&colour, static_cast<uint8_t>(component[0]), static_cast<uint8_t>(component[1]),
                        static_cast<uint8_t>(component[2]));
        if (entry >= 0 && entry <= 15) {
            vterm_state_set_palette_color(vterm_obtain_state(vt), static_cast<int>(entry), &colour);
            if (entries_set != nullptr) entries_set->push_back(static_cast<int>(entry));
        }
        if (*at != ';') return;
        ++at;
    }
}

}  // namespace farterm
