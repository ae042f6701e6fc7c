// The PC character set (code page 437) against Unicode: the glyphs the
// screen shows, for drawing them and for reading typed characters back.
#pragma once

#include <stdint.h>

namespace terminal {

// PC character set code for a Unicode code point, or 0 when it has none.
uint8_t Cp437FromCodepoint(uint32_t codepoint);
// Unicode code point for a PC character set code, as the screen shows it.
uint32_t CodepointFromCp437(uint8_t code);

}  // namespace terminal
