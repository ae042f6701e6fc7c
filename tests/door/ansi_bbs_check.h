// Checks a byte stream against what an ANSI-BBS terminal takes from the
// door: SGR with 0, 1, 5, 30-37 and 40-47 only, cursor moves as CSI r;c H,
// the clear CSI 2 J, status requests CSI 5 n, palette strings where allowed, and never a glyph in the
// bottom right cell, where such a terminal scrolls at once.
#pragma once

#include <string>

namespace doortest {

// Empty when the stream keeps to the rules; else the first fault and where.
std::string AnsiBbsFault(const std::string& bytes, bool palette_allowed);

}  // namespace doortest
