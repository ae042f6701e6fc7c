// The VGA's 8x16 text font, read from a PSF1 or PSF2 console font file
// (gzip-compressed or not), glyphs in the PC character set's order.
#pragma once

#include <stdint.h>

#include <string>

namespace exporter {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// The console font Debian's console-data package installs: the VGA's own.
constexpr char kDefaultFontPath[] = "/usr/share/consolefonts/default8x16.psf.gz";

struct Font {
    // One byte per scan line, bit 7 the leftmost pixel.
    uint8_t glyphs[256][kGlyphHeight];
};

// False, with `error` saying why, for a file that cannot be read or is not
// an 8x16 PSF font of at least 256 glyphs.
bool LoadFont(const std::string& path, Font& font, std::string& error);

}  // namespace exporter
