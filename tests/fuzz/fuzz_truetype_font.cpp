// The TrueType reader on fonts built here from the input: 256 glyphs of 8x16
// or 9x16 pixels drawn as squares on the font's grid (a pixel a whole number
// of units), mapped from the PC character set's code points, the units per
// em, the ascender and the glyphs' pixels from the input; and, as the input
// asks, one glyph off the grid by part of a pixel, one of another advance, or
// a character with no glyph. FreeType is given only well-formed fonts. The
// reader must take a clean font whose ninth column is the VGA's, glyph for
// glyph as drawn, refuse one of mixed or other widths or with a glyph missing,
// and whatever it takes, take as drawn.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/hosts/export/font.h"

namespace {

void U16(std::string& out, uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}
void U32(std::string& out, uint32_t value) {
    U16(out, value >> 16);
    U16(out, value & 0xFFFF);
}

// Rows of up to 9 pixels, bit 8 the leftmost.
using Bitmap = uint16_t[16];

struct Design {
    int units_per_pixel;
    int ascender;  // in pixels, from the baseline
    int width;     // the cell's, in pixels
    Bitmap glyphs[256];
    int advance[256];      // in pixels
    int shift_units[256];  // to the right, off the grid
    bool mapped[256];
};

// A simple glyph: one rectangle a run of lit pixels in a row, clockwise.
std::string Outline(const Bitmap& bitmap, const Design& d, int shift, int& points, int& contours, int& x_min) {
    std::vector<int> xs, ys, ends;
    const int k = d.units_per_pixel;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < d.width;) {
            if (!(bitmap[row] >> (8 - column) & 1)) {
                ++column;
                continue;
            }
            int end = column;
            while (end < d.width && (bitmap[row] >> (8 - end) & 1)) ++end;
            const int left = column * k + shift, right = end * k + shift;
            const int top = (d.ascender - row) * k, bottom = (d.ascender - row - 1) * k;
            xs.insert(xs.end(), {left, right, right, left});
            ys.insert(ys.end(), {top, top, bottom, bottom});
            ends.push_back(static_cast<int>(xs.size()) - 1);
            column = end;
        }
    }
    points = static_cast<int>(xs.size());
    contours = static_cast<int>(ends.size());
    x_min = 0;
    if (ends.empty()) return "";
    x_min = xs[0];
    int x_max = xs[0], y_min = ys[0], y_max = ys[0];
    for (size_t i = 0; i < xs.size(); ++i) {
        x_min = std::min(x_min, xs[i]), x_max = std::max(x_max, xs[i]);
        y_min = std::min(y_min, ys[i]), y_max = std::max(y_max, ys[i]);
    }
    std::string glyph;
    U16(glyph, static_cast<uint32_t>(ends.size()));
    for (const int v : {x_min, y_min, x_max, y_max}) U16(glyph, static_cast<uint16_t>(v));
    for (const int e : ends) U16(glyph, static_cast<uint32_t>(e));
    U16(glyph, 0);                    // no instructions
    glyph.append(xs.size(), '\x01');  // each point on the curve, both deltas 16 bits
    for (const std::vector<int>* axis : {&xs, &ys})
        for (size_t i = 0; i < axis->size(); ++i)
            U16(glyph, static_cast<uint16_t>((*axis)[i] - (i == 0 ? 0 : (*axis)[i - 1])));
    while (glyph.size() % 4 != 0) glyph += '\0';
    return glyph;
}

// Glyph 0 is the empty .notdef; glyph 1 + code is the code's.
std::string BuildFont(const Design& d) {
    const int k = d.units_per_pixel;
    const uint32_t glyph_count = 257;
    std::string glyf, loca, hmtx;
    int max_points = 0, max_contours = 0;
    U32(loca, 0);
    U16(hmtx, static_cast<uint32_t>(d.width * k));
    U16(hmtx, 0);
    U32(loca, 0);
    for (int code = 0; code < 256; ++code) {
        int points = 0, contours = 0, x_min = 0;
        glyf += Outline(d.glyphs[code], d, d.shift_units[code], points, contours, x_min);
        max_points = std::max(max_points, points), max_contours = std::max(max_contours, contours);
        U32(loca, static_cast<uint32_t>(glyf.size()));
        U16(hmtx, static_cast<uint32_t>(d.advance[code] * k));
        U16(hmtx, static_cast<uint16_t>(x_min));  // the left side bearing is where the outline starts
    }
    // Format 4, one segment a code point, and the closing 0xFFFF.
    std::map<uint32_t, uint32_t> glyph_of;
    for (int code = 0; code < 256; ++code) {
        const uint32_t codepoint = terminal::CodepointFromCp437(static_cast<uint8_t>(code));
        if (d.mapped[code] && codepoint < 0xFFFF) glyph_of.emplace(codepoint, 1 + code);
    }
    const uint32_t segments = static_cast<uint32_t>(glyph_of.size()) + 1;
    uint32_t search = 1, selector = 0;
    while (search * 2 <= segments) search *= 2, ++selector;
    std::string ends, starts, deltas, ranges;
    for (const auto& [codepoint, glyph] : glyph_of) {
        U16(ends, codepoint);
        U16(starts, codepoint);
        U16(deltas, (glyph - codepoint) & 0xFFFF);
        U16(ranges, 0);
    }
    U16(ends, 0xFFFF), U16(starts, 0xFFFF), U16(deltas, 1), U16(ranges, 0);
    std::string subtable;
    U16(subtable, 4);
    U16(subtable, 16 + segments * 8);
    U16(subtable, 0);
    U16(subtable, segments * 2);
    U16(subtable, search * 2);
    U16(subtable, selector);
    U16(subtable, segments * 2 - search * 2);
    subtable += ends;
    U16(subtable, 0);
    subtable += starts + deltas + ranges;
    std::string cmap;
    U16(cmap, 0), U16(cmap, 1), U16(cmap, 3), U16(cmap, 1), U32(cmap, 12);
    cmap += subtable;

    const int descender = d.ascender - 16;
    std::string head;
    U32(head, 0x00010000), U32(head, 0x00010000), U32(head, 0), U32(head, 0x5F0F3CF5);
    U16(head, 0x000B), U16(head, static_cast<uint32_t>(16 * k));
    head.append(16, '\0');  // created, modified
    for (const int v : {0, descender * k, 17 * k, d.ascender * k}) U16(head, static_cast<uint16_t>(v));
    U16(head, 0), U16(head, 8), U16(head, 2), U16(head, 1), U16(head, 0);
    std::string hhea;
    U32(hhea, 0x00010000);
    U16(hhea, static_cast<uint16_t>(d.ascender * k)), U16(hhea, static_cast<uint16_t>(descender * k)), U16(hhea, 0);
    U16(hhea, static_cast<uint32_t>(20 * k)), U16(hhea, 0), U16(hhea, 0), U16(hhea, static_cast<uint32_t>(17 * k));
    U16(hhea, 1), U16(hhea, 0), U16(hhea, 0);
    hhea.append(8, '\0');
    U16(hhea, 0), U16(hhea, glyph_count);
    std::string maxp;
    U32(maxp, 0x00010000), U16(maxp, glyph_count);
    U16(maxp, static_cast<uint32_t>(max_points)), U16(maxp, static_cast<uint32_t>(max_contours));
    U16(maxp, 0), U16(maxp, 0), U16(maxp, 2);
    maxp.append(16, '\0');

    const std::pair<const char*, const std::string*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                                 {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                                 {"maxp", &maxp}};
    const uint32_t count = sizeof tables / sizeof tables[0];
    std::string font;
    U32(font, 0x00010000), U16(font, count), U16(font, 64), U16(font, 2), U16(font, count * 16 - 64);
    uint32_t offset = 12 + count * 16;
    std::string body;
    for (const auto& [tag, table] : tables) {
        font += tag;
        uint32_t sum = 0;
        std::string padded = *table;
        while (padded.size() % 4 != 0) padded += '\0';
        for (size_t i = 0; i < padded.size(); i += 4)
            sum += uint32_t{static_cast<uint8_t>(padded[i])} << 24 |
                   uint32_t{static_cast<uint8_t>(padded[i + 1])} << 16 |
                   uint32_t{static_cast<uint8_t>(padded[i + 2])} << 8 | uint32_t{static_cast<uint8_t>(padded[i + 3])};
        U32(font, sum), U32(font, offset + static_cast<uint32_t>(body.size())),
            U32(font, static_cast<uint32_t>(table->size()));
        body += padded;
    }
    return font + body;
}

}  // namespace

// Byte 0: the units per pixel less one (1 to 128); byte 1: bit 0 nine dots
// wide, bit 1 the ninth column made the VGA's, bit 2 one glyph of another
// advance, bit 3 one glyph off the grid, bit 4 a character without a glyph,
// bits 5-7 the ascender above 12 pixels; byte 2 the glyph those pick, byte 3
// the advance, byte 4 the shift in units; the rest the glyphs' rows, a byte
// each (two, nine dots wide), repeated as needed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static Design d;
    d.units_per_pixel = 1 + (data[0] & 127);
    d.width = (data[1] & 1) ? 9 : 8;
    const bool vga_ninth = (data[1] & 2) != 0;
    d.ascender = 12 + (data[1] >> 5);
    const uint8_t picked = data[2];
    const uint8_t* rows = data + 5;
    const size_t row_bytes = size - 5;
    size_t next = 0;
    for (int code = 0; code < 256; ++code) {
        const bool line_graphics = code >= 0xC0 && code <= 0xDF;
        for (uint16_t& row : d.glyphs[code]) {
            row = static_cast<uint16_t>(rows[next++ % row_bytes] << 1);
            if (d.width == 9) row = static_cast<uint16_t>(row | (rows[next++ % row_bytes] & 1));
            if (d.width == 9 && vga_ninth)
                row = static_cast<uint16_t>((row & ~1u) | (line_graphics ? (row >> 1 & 1) : 0));
        }
        d.advance[code] = d.width;
        d.shift_units[code] = 0;
        d.mapped[code] = true;
    }
    if (data[1] & 4) d.advance[picked] = data[3] % 20;
    if ((data[1] & 8) && d.units_per_pixel > 1) d.shift_units[picked] = 1 + data[4] % (d.units_per_pixel - 1);
    if (data[1] & 16) d.mapped[picked] = false;

    const std::string font_bytes = BuildFont(d);
    exporter::Font font;
    std::string error;
    const bool taken = exporter::LoadTrueTypeFont(font_bytes, font, error);
    if (!exporter::IsTrueType(font_bytes)) abort();
    if (!taken && error.empty()) abort();

    // What each code shows: the glyph its code point is mapped to, the
    // first mapped code's of those that share it.
    std::map<uint32_t, int> drawn_code;
    for (int code = 0; code < 256; ++code)
        if (d.mapped[code]) drawn_code.emplace(terminal::CodepointFromCp437(static_cast<uint8_t>(code)), code);
    bool all_mapped = true, widths_agree = true, ninth_is_vga = true, on_the_grid = true;
    for (int code = 0; code < 256; ++code) {
        const auto found = drawn_code.find(terminal::CodepointFromCp437(static_cast<uint8_t>(code)));
        if (found == drawn_code.end()) {
            all_mapped = false;
            continue;
        }
        const int drawn = found->second;
        widths_agree = widths_agree && d.advance[drawn] == d.width;
        const bool line_graphics = code >= 0xC0 && code <= 0xDF;
        for (const uint16_t row : d.glyphs[drawn]) {
            ninth_is_vga = ninth_is_vga && (d.width == 8 || (row & 1) == (line_graphics ? (row >> 1 & 1) : 0));
            on_the_grid = on_the_grid && (d.shift_units[drawn] == 0 || row == 0);
        }
        if (taken)
            for (int y = 0; y < 16; ++y)
                if (font.glyphs[code][y] != (d.glyphs[drawn][y] >> 1 & 0xFF)) abort();
    }
    if (!all_mapped || !widths_agree) {
        if (taken) abort();
        return 0;
    }
    if (on_the_grid && taken != ninth_is_vga) abort();
    return 0;
}
