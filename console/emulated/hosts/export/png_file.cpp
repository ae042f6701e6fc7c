// A screen as a PNG through libpng, written to memory; no time stamp, so
// the same screen always gives the same bytes.
#include <png.h>

#include "console/emulated/hosts/export/credits.h"
#include "console/emulated/hosts/export/image_files.h"

namespace exporter {
namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

}  // namespace

bool EncodePng(const Raster& raster, const std::string& title, std::string& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToString, NoFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Galleries and file managers show these as the picture's title,
    // author and the program that made it.
    const std::string software = SoftwareName();
    png_text text[3] = {};
    const char* const keys[3] = {"Title", "Author", "Software"};
    const char* const values[3] = {title.c_str(), kArtAuthor, software.c_str()};
    for (int i = 0; i < 3; ++i) {
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        text[i].key = const_cast<char*>(keys[i]);
        text[i].text = const_cast<char*>(values[i]);
    }
    png_set_text(png, info, text, 3);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, &raster.rgb[static_cast<size_t>(y) * kScreenWidth * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace exporter
