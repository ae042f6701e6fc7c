// The renderer's changed cells of a frame, drawn row by row or one colour
// at a time, whichever is shorter. Only the renderer includes it.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/render.h"

namespace terminal {

// Draws the changes in `frame` into `out` in the cheaper order; the view's
// cursor and attributes follow the order sent.
void DrawCheaperOrder(View& view, FrameChanges& frame, std::string& out);

}  // namespace terminal
