// PSF1 and PSF2 font files through zlib, which reads plain files as they are.
#include "console/emulated/hosts/export/font.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

#include "console/emulated/posix/file_kind.h"

namespace exporter {
namespace {

// Console fonts are a few kilobytes, the PC fonts' TrueType forms 70;
// anything far larger is not one.
constexpr size_t kLargestFontBytes = 1 << 20;

// A PSF2 header's fields, 8 little-endian 32-bit words.
constexpr size_t kPsf2HeaderBytes = 32;

// Built byte by byte, so neither the host's byte order nor alignment matters: 72h B5h 4Ah 86h
// gives 0x864AB572. The caller makes sure four bytes are there.
uint32_t LittleEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

bool ReadFontFile(const std::string& path, std::string& bytes, std::string& error) {
    // Only a regular file: a FIFO would hold the open, a device such as
    // /dev/zero never ends.
    const char* not_a_file = nullptr;
    const int fd = posix::OpenRegularFile(path.c_str(), not_a_file);
    if (fd < 0) {
        error = not_a_file != nullptr ? not_a_file : strerror(errno);
        return false;
    }
    errno = 0;
    gzFile file = gzdopen(fd, "rb");
    if (file == nullptr) {
        error = errno != 0 ? strerror(errno) : "cannot be opened";
        close(fd);
        return false;
    }
    bytes.resize(kLargestFontBytes + 1);
    size_t length = 0;
    while (length < bytes.size()) {
        const int count = gzread(file, &bytes[length], static_cast<unsigned>(bytes.size() - length));
        if (count < 0) {
            int code = 0;
            const char* message = gzerror(file, &code);
            error = code == Z_ERRNO ? strerror(errno) : message;
            gzclose(file);
            return false;
        }
        if (count == 0) break;
        length += static_cast<size_t>(count);
    }
    gzclose(file);
    if (length > kLargestFontBytes) {
        error = "too large for a font";
        return false;
    }
    bytes.resize(length);
    return true;
}

bool LoadFont(const std::string& path, Font& font, std::string& error) {
    std::string bytes;
    return ReadFontFile(path, bytes, error) && ParseFont(bytes, font, error);
}

bool ParseFont(const std::string& bytes, Font& font, std::string& error) {
    const size_t size = bytes.size();
    if (IsTrueType(bytes)) return LoadTrueTypeFont(bytes, font, error);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t glyph_offset = 0;
    size_t glyph_count = 0;
    size_t bytes_per_glyph = 0;
    uint32_t width = kGlyphWidth;
    uint32_t height = 0;
    if (size >= 4 && data[0] == 0x36 && data[1] == 0x04) {
        // PSF1: magic, mode (bit 0: 512 glyphs), bytes per glyph; always 8 wide.
        glyph_offset = 4;
        glyph_count = (data[2] & 0x01) ? 512 : 256;
        bytes_per_glyph = data[3];
        height = data[3];
    } else if (size >= kPsf2HeaderBytes && LittleEndian32(data) == 0x864AB572u) {
        // PSF2: magic, version, header size, flags, glyphs, bytes per glyph,
        // height, width.
        glyph_offset = LittleEndian32(data + 8);
        glyph_count = LittleEndian32(data + 16);
        bytes_per_glyph = LittleEndian32(data + 20);
        height = LittleEndian32(data + 24);
        width = LittleEndian32(data + 28);
        // The glyphs follow the header; a smaller size would take them from
        // the header's own fields.
        if (glyph_offset < kPsf2HeaderBytes) {
            error = "a PSF2 header size of " + std::to_string(glyph_offset) + " bytes, under the header's own " +
                    std::to_string(kPsf2HeaderBytes);
            return false;
        }
    } else {
        error = "not a PSF1, PSF2 or TrueType font";
        return false;
    }
    if (width != kGlyphWidth || height != kGlyphHeight) {
        error = "a " + std::to_string(width) + "x" + std::to_string(height) +
                " font; the VGA's text cells need an 8x16 one";
        return false;
    }
    // An 8x16 glyph is 16 rows of one byte; PSF2 states its size apart.
    if (bytes_per_glyph != kGlyphHeight) {
        error = "glyphs of " + std::to_string(bytes_per_glyph) + " bytes each; an 8x16 glyph takes " +
                std::to_string(kGlyphHeight);
        return false;
    }
    if (glyph_count < 256) {
        error = "fewer than the 256 glyphs of the PC character set";
        return false;
    }
    if (glyph_offset > size || (size - glyph_offset) / bytes_per_glyph < glyph_count) {
        error = "cut short: fewer glyphs in the file than its header says";
        return false;
    }
    memcpy(font.glyphs, data + glyph_offset, sizeof font.glyphs);
    return true;
}

}  // namespace exporter
