// A screen as the VGA draws mode 3: 720x400 pixels, 9x16 per cell, each
// pixel one of the 16 text colours widened from the DAC's 6 bits to 8.
#pragma once

#include <stdint.h>

#include <vector>

#include "console/emulated/hosts/export/font.h"
#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

constexpr int kCellWidth = 9;
constexpr int kScreenWidth = emu::kColumns * kCellWidth;  // 720
constexpr int kScreenHeight = emu::kRows * kGlyphHeight;  // 400

struct Raster {
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
};

void DrawScreen(const ScreenShot& shot, const Font& font, Raster& raster);

}  // namespace exporter
