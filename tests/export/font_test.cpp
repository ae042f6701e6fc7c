// The exporter's PSF readers on font files made here, field by field: what
// they take, and for what they refuse, what they say.
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "console/emulated/hosts/export/font.h"
#include "export_support.h"

namespace {

// Glyph g's row r is g + r: every glyph and row told apart.
std::string Glyphs(size_t count, size_t bytes_per_glyph = 16) {
    std::string glyphs;
    for (size_t g = 0; g < count; ++g)
        for (size_t r = 0; r < bytes_per_glyph; ++r) glyphs += static_cast<char>((g + r) & 0xFF);
    return glyphs;
}

// The height doubles as the bytes per glyph, since each row of an 8-pixel glyph is one byte. The
// mode is not checked against the count: Psf1(1, 16, 256) announces 512 glyphs and carries 256.
std::string Psf1(uint8_t mode, uint8_t height, size_t glyphs) {
    return std::string("\x36\x04", 2) + static_cast<char>(mode) + static_cast<char>(height) + Glyphs(glyphs, height);
}

// The defaults describe a consistent font of 256 glyphs at 8x16, so a case overrides only the
// fields it is about. Designated initializers must keep the order of declaration here.
struct Psf2Header {
    uint32_t header_size = 32;
    uint32_t glyphs = 256;
    uint32_t bytes_per_glyph = 16;
    uint32_t height = 16;
    uint32_t width = 8;
};

// Nothing ties the fields to what follows them, so a header can claim more than the file holds.
std::string Psf2(const Psf2Header& h, const std::string& after_header) {
    std::string bytes;
    // Eight fields of four bytes make the 32 bytes that header_size gives by default. The two
    // zeros are the PSF2 version and flags.
    const uint32_t fields[] = {0x864AB572u, 0, h.header_size, 0, h.glyphs, h.bytes_per_glyph, h.height, h.width};
    // Least significant byte first whatever the host's own order: 0x864AB572 is written as 72 B5
    // 4A 86.
    for (const uint32_t field : fields)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((field >> (8 * i)) & 0xFF);
    return bytes + after_header;
}

TEST(ExportFont, PsfFilesAreTakenWholeOrRefusedWithWhatIsWrong) {
    struct Case {
        const char* what;
        std::string bytes;
        // Only a part of the message, looked for anywhere in it.
        const char* error;          // empty: taken
        size_t first_glyph_at = 0;  // where glyph 0 starts, for one taken
    };
    // The sizes behind two cases: 512 glyphs need 32 + 512 * 16 = 8224 bytes and 511 give 8208.
    // For 2^32 - 1 glyphs, the same sum kept in 32 bits would wrap round to 16, and the short file
    // would seem long enough.
    const Case cases[] = {
        {"PSF1, 256 glyphs", Psf1(0, 16, 256), "", 4},
        {"PSF1, 512 glyphs", Psf1(1, 16, 512), "", 4},
        {"PSF1, 8x8", Psf1(0, 8, 256), "a 8x8 font"},
        // One glyph short is 16 bytes read beyond the file's data.
        {"PSF1, one glyph short", Psf1(0, 16, 255), "cut short"},
        {"PSF1, 512 glyphs said, 256 there", Psf1(1, 16, 256), "cut short"},
        {"PSF2", Psf2({}, Glyphs(256)), "", 32},
        {"PSF2, 512 glyphs", Psf2({.glyphs = 512}, Glyphs(512)), "", 32},
        {"PSF2, 512 glyphs said, 511 there", Psf2({.glyphs = 512}, Glyphs(511)), "cut short"},
        {"PSF2, a larger header", Psf2({.header_size = 64}, std::string(32, '\xEE') + Glyphs(256)), "", 64},
        // Glyphs 0 and 1 were the header's own bytes.
        {"PSF2, header size 0", Psf2({.header_size = 0}, Glyphs(256)),
         "a PSF2 header size of 0 bytes, under the header's own 32"},
        {"PSF2, header size 31", Psf2({.header_size = 31}, Glyphs(256)), "header size of 31 bytes"},
        {"PSF2, header beyond the file", Psf2({.header_size = 0x10000}, Glyphs(256)), "cut short"},
        {"PSF2, 8x16 of 32-byte glyphs", Psf2({.bytes_per_glyph = 32}, Glyphs(256, 32)),
         "glyphs of 32 bytes each; an 8x16 glyph takes 16"},
        {"PSF2, 8x8", Psf2({.bytes_per_glyph = 8, .height = 8}, Glyphs(256, 8)), "a 8x8 font"},
        {"PSF2, 255 glyphs", Psf2({.glyphs = 255}, Glyphs(255)), "fewer than the 256 glyphs"},
        {"PSF2, 2^32 - 1 glyphs said", Psf2({.glyphs = 0xFFFFFFFFu}, Glyphs(256)), "cut short"},
        {"PSF2, header alone", Psf2({}, ""), "cut short"},
        {"three bytes", std::string("\x36\x04\x00", 3), "not a PSF1, PSF2 or TrueType font"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that glyphs from an earlier font cannot make a later
        // comparison pass.
        exporter::Font font{};
        std::string error;
        const bool taken = exporter::ParseFont(c.bytes, font, error);
        EXPECT_EQ(taken, c.error[0] == 0) << c.what << ": " << error;
        if (!taken) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            continue;
        }
        // Compares as many bytes as font.glyphs holds, so of a 512-glyph file only the leading
        // glyphs count. EXPECT_TRUE on the comparison keeps a failure from printing the binary
        // strings.
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(font.glyphs), sizeof font.glyphs) ==
                    c.bytes.substr(c.first_glyph_at, sizeof font.glyphs))
            << c.what << ": other glyphs";
    }
}

TEST(ExportFont, AGzipCompressedFontIsReadAsThePlainOne) {
    const std::string plain = Psf2({}, Glyphs(256));
    const std::string folder = exptest::NewDirectory("font");
    const std::string path = folder + "/font.psf.gz";
    gzFile file = gzopen(path.c_str(), "wb9");
    ASSERT_NE(file, nullptr);
    // gzwrite returns the count of uncompressed bytes, hence the comparison with the plain size.
    ASSERT_EQ(gzwrite(file, plain.data(), static_cast<unsigned>(plain.size())), static_cast<int>(plain.size()));
    // Closing flushes the remaining compressed data and writes the gzip trailer, so it has to come
    // before the file is read back.
    ASSERT_EQ(gzclose(file), Z_OK);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(exporter::ReadFontFile(path, bytes, error)) << error;
    EXPECT_EQ(bytes, plain);
    exporter::Font font{};
    ASSERT_TRUE(exporter::LoadFont(path, font, error)) << error;
    // The glyphs start after the 32-byte header and run to the end, 256 * 16 = 4096 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.glyphs), sizeof font.glyphs), plain.substr(32));
}

}  // namespace
