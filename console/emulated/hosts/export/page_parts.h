// The pieces index.html is made of: the show as the page's script reads it,
// the scenes' text for screen readers, and the script itself.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/hosts/export/font.h"
#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

// The timeline as the page's frames, little-endian: their count (u32),
// then each one's moment in microseconds (u32), the text colours that
// changed (u8 count, then index, red, green, blue each), and the runs of
// cells that changed (u16 count, then first cell, length and each cell's
// character and attribute). The first frame is told against a black screen
// of character 0 in attribute 0.
std::string PageFrames(const Recording& recording);

// The 256 glyphs, 16 bytes each, row by row, bit 7 the leftmost pixel.
std::string PageGlyphs(const Font& font);

// When each scene stands whole (the first moment of the held screen its
// text is on) and what a screen reader says for it: the credit's and the
// closing line's text, the panel's lines of description, and the board's
// name and number as written (the screen shows them in lettering).
struct SceneWords {
    uint64_t stands_us;
    std::string text;
};
SceneWords SceneText(const Recording& recording, Scene scene);

// The page's script, between the show's figures before it and nothing
// after: it reads kShow (the frames' base64), kGlyphs, kKeyWaitUs, kKeyUs,
// kEndUs and kScenes.
extern const char kPageScript[];

}  // namespace exporter
