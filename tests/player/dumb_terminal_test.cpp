// Which terminals get the plain text instead of the escape show.
#include <gtest/gtest.h>

#include "console/emulated/hosts/player/dumb_terminal.h"

namespace {

// Plain text where nothing says escapes would be understood; a type that
// terminfo does not know keeps the escape show.
TEST(DumbTerminal, NoTermDumbOrNoCursorAddressingGetsPlainText) {
    struct Case {
        const char* term;
        bool described, cursor_addressing, dumb;
    };
    const Case cases[] = {
        {nullptr, false, false, true},        {"", false, false, true},        {"dumb", true, false, true},
        {"dumb", false, false, true},         {"glasstty", true, false, true}, {"xterm-256color", true, true, false},
        {"xterm-kitty", false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dumb, terminal::IsDumbTerminal(c.term, c.described, c.cursor_addressing))
            << (c.term ? c.term : "(unset)") << (c.described ? " described" : "");
}

}  // namespace
