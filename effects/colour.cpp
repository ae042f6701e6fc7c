#include "console/platform.h"
#include "effects/effects.h"

// The two console calls change separate bits of TextAttribute; foreground
// first, as the console's own colour rules expect.
void SetColour(uint8_t foreground, uint8_t background) {
    SetForeground(foreground);
    SetBackground(background);
}
