// The renderer's pieces for ANSI-BBS terminals (a BBS caller's), kept apart
// from the xterm-like drawing they stand in for.
#pragma once

#include <string>

#include "console/emulated/ansi/render.h"

namespace terminal {

// The SGR that brings the terminal from the view's attributes to `cell`'s,
// where the bright eight are bold on the dark eight.
void SetAnsiBbsAttributes(View& view, const ShownCell& cell, std::string& out);

}  // namespace terminal
