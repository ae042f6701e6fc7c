// The show as an animated GIF through giflib, written to memory. Each frame
// carries only the rectangle that changed, in a colour table of its own.
#include <gif_lib.h>
#include <string.h>

#include "console/emulated/hosts/export/image_files.h"

namespace exporter {
namespace {

// A GIF delay is a 16-bit count of hundredths; longer holds are split into
// pieces of this even length, so that what remains stays on the 2-cs grid
// and never falls under the 2 cs browsers stretch to 10.
constexpr uint64_t kLongestDelayCs = 65534;

// Viewers that loop every GIF, whatever it asks, start over after the last
// frame: the closing line stays at least this long, long enough to read.
constexpr uint64_t kClosingHoldCs = 500;

int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

struct Rectangle {
    int left, top, width, height;
};

// The smallest rectangle holding every pixel that differs; empty when none.
Rectangle Changed(const Raster& before, const Raster& after) {
    int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint8_t* a = &before.rgb[static_cast<size_t>(y) * kScreenWidth * 3];
        const uint8_t* b = &after.rgb[static_cast<size_t>(y) * kScreenWidth * 3];
        if (memcmp(a, b, static_cast<size_t>(kScreenWidth) * 3) == 0) continue;
        if (y < top) top = y;
        bottom = y;
        for (int x = 0; x < kScreenWidth; ++x) {
            if (memcmp(a + static_cast<size_t>(x) * 3, b + static_cast<size_t>(x) * 3, 3) == 0) continue;
            if (x < left) left = x;
            if (x > right) right = x;
        }
    }
    if (bottom < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

struct Encoder {
    GifFileType* gif;

    bool Control(uint64_t delay_cs) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(delay_cs);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    }

    // The pixels of `area`, as indices into a table of the colours it holds.
    bool Image(const Raster& raster, const Rectangle& area) {
        GifColorType colours[256];
        int count = 0;
        std::vector<GifPixelType> line(static_cast<size_t>(area.width));
        std::vector<GifPixelType> pixels(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
        for (int y = 0; y < area.height; ++y) {
            const uint8_t* rgb =
                &raster.rgb[(static_cast<size_t>(area.top + y) * kScreenWidth + static_cast<size_t>(area.left)) * 3];
            for (int x = 0; x < area.width; ++x, rgb += 3) {
                int index = 0;
                while (index < count && !(colours[index].Red == rgb[0] && colours[index].Green == rgb[1] &&
                                          colours[index].Blue == rgb[2]))
                    ++index;
                // The 16 text colours are all a screen can show.
                if (index == count && count < 256) colours[count++] = {rgb[0], rgb[1], rgb[2]};
                pixels[static_cast<size_t>(y) * static_cast<size_t>(area.width) + static_cast<size_t>(x)] =
                    static_cast<GifPixelType>(index);
            }
        }
        int table_size = 2;
        while (table_size < count) table_size *= 2;
        for (int i = count; i < table_size; ++i) colours[i] = {0, 0, 0};
        ColorMapObject* map = GifMakeMapObject(table_size, colours);
        if (map == nullptr) return false;
        const bool described =
            EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!described) return false;
        for (int y = 0; y < area.height; ++y)
            if (EGifPutLine(gif, &pixels[static_cast<size_t>(y) * static_cast<size_t>(area.width)], area.width) !=
                GIF_OK)
                return false;
        return true;
    }

    // A frame held for `delay_cs`; delays beyond the field's range go on in
    // one-pixel frames that change nothing.
    bool Frame(const Raster& raster, const Rectangle& area, uint64_t delay_cs) {
        uint64_t first = delay_cs < kLongestDelayCs ? delay_cs : kLongestDelayCs;
        if (!Control(first) || !Image(raster, area)) return false;
        for (delay_cs -= first; delay_cs > 0; delay_cs -= first) {
            first = delay_cs < kLongestDelayCs ? delay_cs : kLongestDelayCs;
            if (!Control(first) || !Image(raster, {0, 0, 1, 1})) return false;
        }
        return true;
    }
};

}  // namespace

bool EncodeGif(const std::vector<ScreenShot>& timeline, uint64_t end_us, const Font& font, std::string& out) {
    out.clear();
    if (timeline.empty()) return false;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToString, &error);
    if (gif == nullptr) return false;
    EGifSetGifVersion(gif, true);
    // No loop extension: the show plays once and its last frame, the
    // closing line left at exit, stays.
    bool ok = EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 8, 0, nullptr) == GIF_OK;

    const uint64_t steps = (end_us + kGifFrameUs - 1) / kGifFrameUs;  // the last step ends at or after the end
    Raster pending;  // the frame waiting for its delay: what the GIF shows next
    Rectangle pending_area{0, 0, kScreenWidth, kScreenHeight};
    uint64_t pending_step = 0;
    Raster sample;
    size_t picture = 0;
    DrawScreen(timeline[0], font, pending);
    for (uint64_t step = 1; step < steps && ok; ++step) {
        const uint64_t at_us = step * kGifFrameUs;
        const size_t before = picture;
        while (picture + 1 < timeline.size() && timeline[picture + 1].at_us <= at_us) ++picture;
        if (picture == before) continue;
        DrawScreen(timeline[picture], font, sample);
        const Rectangle area = Changed(pending, sample);
        if (area.width == 0) continue;
        ok = Encoder{gif}.Frame(pending, pending_area, (step - pending_step) * 2);
        pending = sample;
        pending_area = area;
        pending_step = step;
    }
    uint64_t closing_cs = (steps > pending_step ? steps - pending_step : 1) * 2;
    if (closing_cs < kClosingHoldCs) closing_cs = kClosingHoldCs;
    if (ok) ok = Encoder{gif}.Frame(pending, pending_area, closing_cs);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok;
}

}  // namespace exporter
