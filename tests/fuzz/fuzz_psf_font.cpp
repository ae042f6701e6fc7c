// Any bytes as a font file the exporter is given (TrueType aside, which has
// a target of its own), against a reading of the PSF formats of its own: a
// PSF1 of 8x16 glyphs, or a PSF2 whose header is at least its 32 bytes and
// whose glyphs are 8x16 in 16 bytes; at least 256 glyphs, and all those the
// header counts there in full. Taken, its first 256 glyphs are the file's;
// refused, the refusal says what is wrong.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "console/emulated/hosts/export/font.h"

namespace {

uint64_t Field(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint64_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return value;
}

// Where the glyphs start in a font to take, or -1 and what the refusal must
// say: the first thing wrong, in the order header, cell, glyph size, count,
// length.
long long GlyphsAt(const std::string& bytes, std::string& refusal) {
    uint64_t start = 0, count = 0, glyph = 0, width = 8, height = 0;
    if (bytes.size() >= 4 && bytes.compare(0, 2, "\x36\x04") == 0) {
        start = 4;
        count = (bytes[2] & 1) ? 512 : 256;
        glyph = height = static_cast<uint8_t>(bytes[3]);
    } else if (bytes.size() >= 32 && bytes.compare(0, 4, "\x72\xb5\x4a\x86") == 0) {
        start = Field(bytes, 8);
        count = Field(bytes, 16);
        glyph = Field(bytes, 20);
        height = Field(bytes, 24);
        width = Field(bytes, 28);
        refusal = "header size of " + std::to_string(start) + " bytes";
        if (start < 32) return -1;
    } else {
        refusal = "not a PSF1, PSF2 or TrueType font";
        return -1;
    }
    refusal = "a " + std::to_string(width) + "x" + std::to_string(height) + " font";
    if (width != 8 || height != 16) return -1;
    refusal = "glyphs of " + std::to_string(glyph) + " bytes";
    if (glyph != 16) return -1;
    refusal = "fewer than the 256 glyphs";
    if (count < 256) return -1;
    refusal = "cut short";
    if (start + count * 16 > bytes.size()) return -1;
    refusal.clear();
    return static_cast<long long>(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (exporter::IsTrueType(bytes)) return 0;
    exporter::Font font;
    memset(&font, 0xA5, sizeof font);
    std::string error;
    const bool taken = exporter::ParseFont(bytes, font, error);
    std::string refusal;
    const long long at = GlyphsAt(bytes, refusal);
    if (taken != (at >= 0)) abort();
    if (!taken) {
        if (error.find(refusal) == std::string::npos) abort();
        return 0;
    }
    if (memcmp(font.glyphs, data + at, sizeof font.glyphs) != 0) abort();
    return 0;
}
