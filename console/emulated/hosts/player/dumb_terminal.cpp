// The test for a terminal that gets the show as plain text.
#include "console/emulated/hosts/player/dumb_terminal.h"

#include <string.h>

namespace terminal {

// No TERM at all says nothing about what the terminal takes, so nothing is
// sent that it might show as garbage. A type terminfo does not know is taken
// for a capable one: most often its entry is merely not installed here.
// The show is colour and darkening through and through: without colour
// (fewer than 8, or NO_COLOR asking for none) a screen would only stand
// still through every fade and snap at its end, so such a terminal gets the
// scenes' texts at the script's times instead, as a dumb one does; and one
// whose cursor moves by other sequences than CSI's (a VT52's ESC Y) would
// show the escape show as garbage.
bool IsDumbTerminal(const PlainTextSigns& signs) {
    const char* term = signs.term;
    if (term == nullptr || term[0] == 0 || strcmp(term, "dumb") == 0) return true;
    if (signs.no_color != nullptr && signs.no_color[0] != 0) return true;
    if (!signs.described) return false;
    if (!signs.cursor_addressing || !signs.csi_cursor) return true;
    return signs.colours < 8 && !signs.colour_announced;
}

}  // namespace terminal
