// The things the terminfo database is asked about a terminal. Kept apart
// because the terminfo headers define macros with everyday names.
#pragma once

namespace terminal {

struct TerminfoColours {
    bool rgb;     // the RGB or Tc capability: 24-bit colour
    int colours;  // the colors number, 0 when unknown
    bool bce;     // erases in the background colour in force
    // rep is CSI n b (repeat the last glyph n times), the form the renderer sends.
    bool repeats_glyphs;
    // terminfo knows the type, and it can move the cursor to any cell (cup).
    bool described;
    bool cursor_addressing;
    bool csi_cursor;  // and cup's sequence starts with CSI
};

// Looks the terminal type `term` up; unknown types give no capabilities.
TerminfoColours LookUpTerminfoColours(const char* term, int fd);

}  // namespace terminal
