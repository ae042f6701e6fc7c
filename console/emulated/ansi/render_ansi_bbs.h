// The renderer's pieces for ANSI-BBS terminals (a BBS caller's), kept apart
// from the xterm-like drawing they stand in for.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/render.h"

namespace terminal {

// The SGR that brings the terminal from the view's attributes to `cell`'s.
void SetAnsiBbsAttributes(View& view, const ShownCell& cell, std::string& out);

// A glyph as its own PC character set byte, or else as UTF-8.
void AppendGlyph(std::string& out, uint8_t glyph, bool cp437_bytes);

}  // namespace terminal
