// The show for terminals and browsers: an asciicast of the player's output,
// and a page that plays it.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

// Microseconds as seconds with six decimals, as the cast's times are written.
std::string SecondsText(uint64_t us);

// asciicast v2: a header line, then one event a line.
std::string AsciiCast(const Recording& recording);

// One self-contained page: the web player's script and style, the cast as a
// data URL, a pause at the panel's marker until a key, a click or a tap;
// `page_font` (a TrueType file) as its font, `panel_png` inlined for
// browsers without scripts.
std::string WebPage(const std::string& cast, const Recording& recording, const std::string& page_font,
                    const std::string& panel_png);

}  // namespace exporter
