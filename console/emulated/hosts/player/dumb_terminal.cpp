// The test for a terminal that takes no escape sequences.
#include "console/emulated/hosts/player/dumb_terminal.h"

#include <string.h>

namespace terminal {

// No TERM at all says nothing about what the terminal takes, so nothing is
// sent that it might show as garbage. A type terminfo does not know is taken
// for a capable one: most often its entry is merely not installed here.
bool IsDumbTerminal(const char* term, bool described, bool cursor_addressing) {
    if (term == nullptr || term[0] == 0 || strcmp(term, "dumb") == 0) return true;
    return described && !cursor_addressing;
}

}  // namespace terminal
