// The pictures: one screen as a PNG, the whole show as an animated GIF.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "console/emulated/hosts/export/font.h"
#include "console/emulated/hosts/export/raster.h"
#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

// The GIF's clock: delays are counted in hundredths of a second, and
// browsers show anything under two of them as ten, so frames stand on a
// 2-centisecond grid.
constexpr uint64_t kGifFrameUs = 20000;

// False when libpng or giflib fail; `out` then holds nothing of use. The
// PNG carries `title`, the author and the software as tEXt chunks.
bool EncodePng(const Raster& raster, const std::string& title, std::string& out);

// Every picture of `timeline` as it stands at each step of the grid, from 0
// to `end_us`; identical steps merge into one frame of a longer delay. The
// last frame, the closing line, lasts 5 s at least.
bool EncodeGif(const std::vector<ScreenShot>& timeline, uint64_t end_us, const Font& font, std::string& out);

}  // namespace exporter
