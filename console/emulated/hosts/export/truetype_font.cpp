// The PC fonts' TrueType forms, rasterised with FreeType at their 16-pixel
// grid. Their outlines are the ROM's pixels as squares, so mono rendering
// gives the bitmap back exactly; a grey rendering with any pixel part lit
// would mean the outline is off that grid, and such a font is refused.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <string.h>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/hosts/export/font.h"

namespace exporter {
namespace {

// The largest cell a glyph may be drawn in: the 9-dot font's.
constexpr int kWidestCell = 9;

std::string Hex(int code) {
    char text[8];
    snprintf(text, sizeof text, "%02Xh", code);
    return text;
}

struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// The glyph FreeType has just rendered as lit pixels of a cell `width`
// wide; false when one falls outside, or, in grey, is only partly lit.
bool Place(const FT_GlyphSlot slot, int ascender, int width, bool (&cell)[kGlyphHeight][kWidestCell], bool mono) {
    for (auto& row : cell)
        for (bool& pixel : row) pixel = false;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* line = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x) {
            const int value = mono ? (line[x / 8] >> (7 - x % 8)) & 1 : line[x];
            if (value == 0) continue;
            // A grey level between none and full is a pixel partly covered.
            if (!mono && value != 255) return false;
            const int column = slot->bitmap_left + static_cast<int>(x);
            const int row = ascender - slot->bitmap_top + static_cast<int>(y);
            if (column < 0 || column >= width || row < 0 || row >= kGlyphHeight) return false;
            cell[row][column] = true;
        }
    }
    return true;
}

}  // namespace

bool IsTrueType(const std::string& bytes) {
    return bytes.compare(0, 4, std::string("\x00\x01\x00\x00", 4)) == 0 || bytes.compare(0, 4, "true") == 0;
}

bool LoadTrueTypeFont(const std::string& bytes, Font& font, std::string& error) {
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.library) != 0 ||
        FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &ft.face) != 0) {
        error = "FreeType cannot read it";
        return false;
    }
    if (FT_Set_Pixel_Sizes(ft.face, 0, kGlyphHeight) != 0) {
        error = "FreeType cannot size it to 16 pixels";
        return false;
    }
    const int ascender = static_cast<int>(ft.face->size->metrics.ascender >> 6);
    int width = 0;
    for (int code = 0; code < 256; ++code) {
        const uint32_t codepoint = terminal::CodepointFromCp437(static_cast<uint8_t>(code));
        const FT_UInt index = FT_Get_Char_Index(ft.face, codepoint);
        if (index == 0) {
            error = "no glyph for character " + Hex(code);
            return false;
        }
        bool mono[kGlyphHeight][kWidestCell];
        bool grey[kGlyphHeight][kWidestCell];
        if (FT_Load_Glyph(ft.face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
            ft.face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            error = "FreeType cannot draw character " + Hex(code) + " in black and white";
            return false;
        }
        const int advance = static_cast<int>(ft.face->glyph->advance.x >> 6);
        if (width == 0) width = advance;
        if (advance != width || (width != kGlyphWidth && width != kWidestCell)) {
            error = "cells " + std::to_string(advance) + " pixels wide at 16 pixels high; the VGA's are 8 or 9";
            return false;
        }
        const bool placed = Place(ft.face->glyph, ascender, width, mono, true);
        if (!placed || FT_Load_Glyph(ft.face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0 ||
            !Place(ft.face->glyph, ascender, width, grey, false) || memcmp(mono, grey, sizeof mono) != 0) {
            error = "character " + Hex(code) + " is not drawn on the font's 16-pixel grid";
            return false;
        }
        // The 9-dot font's ninth column must be what the VGA makes of the
        // 8-dot glyph: the eighth repeated for C0h-DFh, blank otherwise.
        const bool line_graphics = code >= 0xC0 && code <= 0xDF;
        for (int y = 0; y < kGlyphHeight; ++y) {
            uint8_t bits = 0;
            for (int x = 0; x < kGlyphWidth; ++x) bits = static_cast<uint8_t>(bits << 1 | (mono[y][x] ? 1 : 0));
            font.glyphs[code][y] = bits;
            if (width == kWidestCell && mono[y][8] != (line_graphics && mono[y][7])) {
                error = "its ninth column is not the VGA's, at character " + Hex(code);
                return false;
            }
        }
    }
    return true;
}

}  // namespace exporter
