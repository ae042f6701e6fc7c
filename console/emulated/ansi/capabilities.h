// What a terminal can do that the renderer reads, filled once at the start
// from what the host knows of its terminal: the environment, terminfo and
// the replies of an xterm-like one, or the subset of ANSI.SYS a BBS
// caller's terminal takes.
#pragma once

#include "console/emulated/ansi/colour.h"

namespace terminal {

struct Capabilities {
    // The colours it takes directly: 24-bit, the xterm 256 or the 16.
    ColourMode colours;
    // DEC mode 25: the cursor hidden while cells are drawn, shown where the
    // machine wants it.
    bool hides_cursor;
    // Relative moves (CUU/CUD/CUF/CUB, CR, CR LF, backspace), the colour
    // order's many jumps and CUP with its 1s left out; else only CSI r;c H
    // in full, and the cells in the screen's order.
    bool moves_relative;
    // Writing the bottom right cell scrolls the screen at once (ANSI.SYS
    // wraps on the last column's write): that cell is never drawn.
    bool last_cell_scrolls;
    // The bright eight only as bold on the dark eight, which only a reset
    // takes off, and no bright backgrounds. Goes with the 16 colours: in
    // direct colours it has no say.
    bool bright_by_bold;
    // SGR 90-97 draw the bright eight by setting bold on the dark eight, and
    // the bold stays for every later SGR 30-37 until normal intensity is
    // said outright (SGR 22). Also only in the 16 colours.
    bool bright_sets_bold;
    // A clear, said in black (SGR 40, colour 0), leaves every cell black, as
    // ANSI.SYS and terminals that erase in the background in force do; else
    // it leaves the terminal's own default background, which is not known.
    bool clears_to_black;
    // CSI n b repeats the last glyph (terminfo's rep).
    bool repeats_glyphs;
    // A clear or ECH paints in the background in force (terminfo's bce).
    bool erases_in_background;
    // DEC mode 2026 around each frame.
    bool synchronized_output;
    // Glyphs as the PC character set's own bytes; else UTF-8.
    bool cp437_bytes;
};

// An xterm-like terminal in `colours`, before anything more is known of it.
Capabilities XtermCapabilities(ColourMode colours);

// What the terminal's identity (its TERM; null when unset) tells of how it
// draws the bright eight, taken into `capabilities`: the one table of the
// terminals known to draw SGR 90-97 otherwise than xterm does. A terminfo
// entry of 8 colours with no bright setaf says nothing here: xterm's,
// screen's, tmux's, PuTTY's and mlterm's are such, and all of them draw
// SGR 90-97 bright.
void TakeTerminalIdentity(const char* term, Capabilities& capabilities);

// A BBS caller's terminal, which knows ANSI.SYS's subset: the 16 colours as
// SGR 30-37/40-47 with bold for the bright eight, cursor moves as CSI r;c H
// only, no DEC private modes, and never the bottom right cell.
Capabilities AnsiBbsCapabilities(bool cp437_bytes);

}  // namespace terminal
