// Which terminals get the show as plain text: those that take no escape
// sequences at all (an editor's shell buffer, a dumb serial console).
#pragma once

namespace terminal {

// `term` is TERM; `described`: terminfo knows the type, and then
// `cursor_addressing` tells whether it can move the cursor to a cell.
bool IsDumbTerminal(const char* term, bool described, bool cursor_addressing);

}  // namespace terminal
