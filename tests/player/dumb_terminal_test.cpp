// Which terminals get the plain text instead of the escape show.
#include <gtest/gtest.h>

#include "console/emulated/hosts/player/dumb_terminal.h"

namespace {

// Plain text where nothing says escapes would be understood, where the
// cursor moves by other escapes than CSI's, and where there is no colour;
// a type that terminfo does not know keeps the escape show.
TEST(DumbTerminal, NoTermDumbNoCsiCursorOrNoColourGetsPlainText) {
    struct Case {
        const char* term;
        const char* no_color;
        bool described, cursor_addressing, csi_cursor;
        int colours;
        bool colour_announced, dumb;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, false, false, 0, false, true},
        {"", nullptr, false, false, false, 0, false, true},
        {"dumb", nullptr, true, false, false, 0, false, true},
        {"dumb", nullptr, false, false, false, 0, false, true},
        {"glasstty", nullptr, true, false, false, 0, false, true},
        {"xterm-256color", nullptr, true, true, true, 256, false, false},
        {"xterm-kitty", nullptr, false, false, false, 0, false, false},
        {"vt52", nullptr, true, true, false, 0, false, true},
        {"xterm-mono", nullptr, true, true, true, 0, false, true},
        {"vt100", nullptr, true, true, true, 0, false, true},
        {"vt100", nullptr, true, true, true, 0, true, false},  // COLORTERM=truecolor
        {"linux", nullptr, true, true, true, 8, false, false},
        {"xterm-256color", "1", true, true, true, 256, true, true},
        {"xterm-256color", "", true, true, true, 256, true, false},  // empty: not asked
        {"xterm-kitty", "1", false, false, false, 0, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dumb, terminal::IsDumbTerminal({c.term, c.no_color, c.described, c.cursor_addressing, c.csi_cursor,
                                                    c.colours, c.colour_announced}))
            << (c.term ? c.term : "(unset)") << (c.described ? " described" : "") << " colours " << c.colours
            << (c.no_color ? " NO_COLOR" : "");
}

}  // namespace
