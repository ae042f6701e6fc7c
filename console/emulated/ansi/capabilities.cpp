// The two kinds of terminal a host starts from: an xterm-like one, before
// its terminfo entry and its replies say more, and a BBS caller's.
#include "console/emulated/ansi/capabilities.h"

#include <string.h>

namespace terminal {
namespace {

enum class BrightForegrounds : uint8_t { kDrawnDark, kSetBold };

// Each TERM begins with its prefix. Eterm 0.9.6 and Emacs's term.el (under
// ansi-term too, TERM eterm-color) take SGR 90-97 as the dark eight, and
// SGR 1 on them as the bright. The Linux console (TERM linux, over SSH too)
// takes SGR 90-97 as SGR 1 plus the dark colour, and its bold then stays
// for every later SGR 30-37: a dark colour drawn after a bright one would
// be bright.
struct BrightRow {
    const char* term_prefix;
    BrightForegrounds bright;
};
constexpr BrightRow kBrightByTerm[] = {
    {"Eterm", BrightForegrounds::kDrawnDark},
    {"eterm", BrightForegrounds::kDrawnDark},
    {"linux", BrightForegrounds::kSetBold},
};

}  // namespace

Capabilities XtermCapabilities(ColourMode colours) {
    Capabilities capabilities{};
    capabilities.colours = colours;
    capabilities.hides_cursor = true;
    capabilities.moves_relative = true;
    return capabilities;
}

void TakeTerminalIdentity(const char* term, Capabilities& capabilities) {
    if (term == nullptr) return;
    for (const BrightRow& row : kBrightByTerm) {
        if (strncmp(term, row.term_prefix, strlen(row.term_prefix)) != 0) continue;
        capabilities.bright_by_bold = row.bright == BrightForegrounds::kDrawnDark;
        capabilities.bright_sets_bold = row.bright == BrightForegrounds::kSetBold;
        return;
    }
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
