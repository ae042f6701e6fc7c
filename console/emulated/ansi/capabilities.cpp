// The two kinds of terminal a host starts from: an xterm-like one, before
// its terminfo entry and its replies say more, and a BBS caller's.
#include "console/emulated/ansi/capabilities.h"

namespace terminal {

Capabilities XtermCapabilities(ColourMode colours) {
    Capabilities capabilities{};
    capabilities.colours = colours;
    capabilities.hides_cursor = true;
    capabilities.moves_relative = true;
    return capabilities;
}

Capabilities AnsiBbsCapabilities(bool cp437_bytes) {
    Capabilities capabilities = XtermCapabilities(ColourMode::kAnsi16);
    capabilities.hides_cursor = false;
    capabilities.moves_relative = false;
    capabilities.last_cell_scrolls = true;
    capabilities.bright_by_bold = true;
    capabilities.clears_to_black = true;
    capabilities.cp437_bytes = cp437_bytes;
    return capabilities;
}

}  // namespace terminal
