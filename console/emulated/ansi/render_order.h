// The renderer's changed cells of a frame, drawn row by row or one colour
// at a time, whichever is shorter. Only the renderer includes it.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/render.h"
#include "console/emulated/machine/machine.h"

namespace terminal {

// The cells a frame changes, in the screen's order.
struct Change {
    uint8_t row;
    uint8_t column;
    int terminal_row;
    ShownCell cell;
};
struct FrameChanges {
    Change cells[emu::kRows * emu::kColumns];
    uint16_t count;
    bool changed[emu::kRows][emu::kColumns];
    uint16_t order[emu::kRows * emu::kColumns];
};

// The one frame's changes, kept outside the stack for their size.
extern FrameChanges g_changes;

// Draws the changes in `frame` into `out` in the cheaper order; the view's
// cursor and attributes follow the order sent.
void DrawCheaperOrder(View& view, FrameChanges& frame, std::string& out);

}  // namespace terminal
