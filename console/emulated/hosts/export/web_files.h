// The show for terminals and browsers: an asciicast of the player's output,
// and a page that plays the recording.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/hosts/export/font.h"
#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

// Microseconds as seconds with six decimals, as the cast's times are written.
std::string SecondsText(uint64_t us);

// asciicast v2: a header line, then one event a line.
std::string AsciiCast(const Recording& recording);

// One self-contained page that draws the recording's screens itself in
// `page_glyphs`, with a pause at the panel until a key, a click or a tap;
// `page_font` (the TrueType file the glyphs come from) for the text under
// the screen, `panel_png` inlined for browsers without scripts.
std::string WebPage(const Recording& recording, const std::string& page_font, const Font& page_glyphs,
                    const std::string& panel_png);

}  // namespace exporter
