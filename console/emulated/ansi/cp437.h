// The PC character set (code page 437) against Unicode: the glyphs the
// screen shows, for drawing them and for reading typed characters back.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace terminal {

// PC character set code for a Unicode code point, or 0 when it has none.
uint8_t Cp437FromCodepoint(uint32_t codepoint);
// Unicode code point for a PC character set code, as the screen shows it.
uint32_t CodepointFromCp437(uint8_t code);

// The codes that show no glyph, only their cell's background: the blank,
// and 00h and FFh, which show nothing on the PC either.
bool BlankGlyph(uint8_t code);

// The one way a glyph is written to a terminal or a file: as its own PC
// character set byte (a control code, whose byte would act, as '?'), or
// else as the UTF-8 of its code point.
void AppendGlyph(std::string& out, uint8_t code, bool cp437_bytes);
// The bytes AppendGlyph writes for `code`.
size_t GlyphBytes(uint8_t code, bool cp437_bytes);

}  // namespace terminal
