// Drawing text memory through the font, cell by cell.
#include "console/emulated/hosts/export/raster.h"

#include "console/emulated/ansi/colour.h"

namespace exporter {

void DrawScreen(const ScreenShot& shot, const Font& font, Raster& raster) {
    raster.rgb.resize(size_t{kScreenWidth} * kScreenHeight * 3);
    for (int row = 0; row < emu::kRows; ++row) {
        for (int column = 0; column < emu::kColumns; ++column) {
            const uint8_t character = shot.text[row][column].character;
            const terminal::Rgb8 foreground = terminal::Rgb8FromDac(shot.colours[row][column].foreground);
            const terminal::Rgb8 background = terminal::Rgb8FromDac(shot.colours[row][column].background);
            // The ninth column is blank, except for the line-drawing
            // characters C0h-DFh, whose eighth column the VGA repeats there
            // so that their lines join.
            const bool line_graphics = character >= 0xC0 && character <= 0xDF;
            for (int y = 0; y < kGlyphHeight; ++y) {
                const uint8_t bits = font.glyphs[character][y];
                uint8_t* pixel =
                    &raster.rgb[((size_t{static_cast<size_t>(row)} * kGlyphHeight + static_cast<size_t>(y)) *
                                     kScreenWidth +
                                 static_cast<size_t>(column) * kCellWidth) *
                                3];
                for (int x = 0; x < kCellWidth; ++x) {
                    const bool lit = x < kGlyphWidth ? (bits >> (7 - x)) & 1 : line_graphics && (bits & 1);
                    const terminal::Rgb8& colour = lit ? foreground : background;
                    *pixel++ = colour.red;
                    *pixel++ = colour.green;
                    *pixel++ = colour.blue;
                }
            }
        }
    }
}

}  // namespace exporter
