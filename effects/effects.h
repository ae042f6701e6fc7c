// Screen effects used by the script between and around its scenes.
#pragma once

#include <stdint.h>

// Entries 1-255 to black in 64 steps, one per vertical retrace.
void DarkenPalette();

// Sets the console's TextAttribute for the text written afterwards.
void SetColour(uint8_t foreground, uint8_t background);

void HideCursor();
void ShowCursor();
