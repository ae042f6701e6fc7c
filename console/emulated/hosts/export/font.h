// The VGA's 8x16 text font, glyphs in the PC character set's order: from a
// PSF1 or PSF2 console font file (gzip-compressed or not), or from a
// TrueType form of the ROM font drawn on its 16-pixel grid.
#pragma once

#include <stdint.h>

#include <string>

namespace exporter {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// The pictures' font: the VGA's 9-dot ROM font, from Debian's fonts-pc.
constexpr char kDefaultFontPath[] = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf";

// The page's font: the 8-dot VGA font, which browsers draw as it is (they
// know no ninth column), from Debian's fonts-pc.
constexpr char kPageFontPath[] = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";

// The whole of a font file, uncompressed if it was gzip-compressed; false,
// with `error` saying why, when it cannot be read or is over 1 MB.
bool ReadFontFile(const std::string& path, std::string& bytes, std::string& error);

struct Font {
    // One byte per scan line, bit 7 the leftmost pixel.
    uint8_t glyphs[256][kGlyphHeight];
};

// False, with `error` saying why, for a file that cannot be read or is not
// an 8x16 PSF font of at least 256 glyphs or a TrueType font of 8x16 or
// 9x16 cells on their pixel grid (whose ninth column must be the VGA's).
bool LoadFont(const std::string& path, Font& font, std::string& error);
// The same for a font file's whole bytes, as ReadFontFile gives them.
bool ParseFont(const std::string& bytes, Font& font, std::string& error);

// Whether `bytes` begin as a TrueType font does.
bool IsTrueType(const std::string& bytes);
bool LoadTrueTypeFont(const std::string& bytes, Font& font, std::string& error);

}  // namespace exporter
