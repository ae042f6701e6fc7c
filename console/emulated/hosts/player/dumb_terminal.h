// Which terminals get the show as plain text: those that take no escape
// sequences at all (an editor's shell buffer, a dumb serial console), those
// that take other escapes than the show's, and those that show no colour.
#pragma once

namespace terminal {

struct PlainTextSigns {
    const char* term;        // TERM
    const char* no_color;    // NO_COLOR: set and not empty, no colour wanted
    bool described;          // terminfo knows the type; then:
    bool cursor_addressing;  // it can move the cursor to a cell,
    bool csi_cursor;         // and does so with CSI (ESC [), as the show does
    int colours;             // its colors number (0: none given)
    bool colour_announced;   // COLORTERM or RGB/Tc says more, whatever terminfo's number
};

bool IsDumbTerminal(const PlainTextSigns& signs);

}  // namespace terminal
