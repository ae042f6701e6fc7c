// The renderer's vocabulary: numbers, glyphs, colours and cursor motions as
// escape sequences, each keeping the view's idea of the terminal's cursor
// and attributes true. Only the renderer's own files include it.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/render.h"

namespace terminal {

void AppendNumber(std::string& out, uint32_t value);
void AppendColour(std::string& out, ColourMode mode, uint32_t colour, bool background);
// CUP, with the parameters that are 1 left out unless `both` are wanted.
void AppendCursorPosition(std::string& out, int row, int column, bool both);
// CSI count final, the count left out when 1.
void AppendRelative(std::string& out, uint32_t count, char final_byte);
// The shortest of the motions that reach (row, column) from where the
// cursor is known to stand.
void MoveCursorTo(View& view, int row, int column, std::string& out);
// The SGR that makes `cell` drawable, nothing when it already is.
void SetAttributes(View& view, const ShownCell& cell, std::string& out);
bool DrawableAsIs(const View& view, const ShownCell& cell);
void PutGlyph(View& view, const ShownCell& cell, std::string& out);
// `count` more of the glyph just put, in the attributes in force: as a
// repeat (CSI n b) where the terminal takes one and it is shorter.
void RepeatGlyph(View& view, const ShownCell& cell, uint16_t count, std::string& out);
void ForgetShown(View& view);

}  // namespace terminal
