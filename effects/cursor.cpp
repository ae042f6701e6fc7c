#include "console/platform.h"
#include "effects/effects.h"

// Start value bit 5 is the CRTC's cursor-disable bit; scan lines 6-7 ride
// along unused.
void HideCursor() { SetCursorShape(0x26, 0x07); }

// Lines 5-6, one higher than the hidden value names: the shape the show
// leaves behind, not the one it found.
void ShowCursor() { SetCursorShape(0x05, 0x06); }
