// The five scenes as ANSI art and as PNGs, each against its golden screen
// cell by cell: the .ans files as Debian's ansilove reads and renders them,
// the PNGs pixel by pixel through the VGA's ROM font.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "console/emulated/hosts/export/ansi_art.h"
#include "console/emulated/hosts/export/font.h"
#include "console/emulated/hosts/export/raster.h"
#include "export_support.h"

namespace {

const char* const kScenes[] = {"credit", "panel", "name", "number", "closing"};

std::map<std::string, std::string> SauceFields(const std::string& path) {
    int status = 0;
    const std::string listing = exptest::Capture("ansilove -s '" + path + "' 2>&1", status);
    std::map<std::string, std::string> fields;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 2);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

// Renders `path` with ansilove, taking its size and spacing from the SAUCE
// record, and compares the picture with the golden screen.
std::string RenderedWithAnsilove(const std::string& path, const exptest::Golden& golden) {
    const std::string png = path + ".ansilove.png";
    int status = 0;
    exptest::Capture("ansilove -q -S -o '" + png + "' '" + path + "' 2>&1", status);
    if (status != 0) return "ansilove failed on " + path;
    exptest::Image image;
    if (!exptest::ReadPng(png, image)) return "ansilove wrote no readable PNG";
    return exptest::CompareCells(image, golden);
}

TEST(ExportScenes, EachAnsFileCarriesItsSauceRecord) {
    for (const char* scene : kScenes) {
        const std::string path = exptest::OrdinaryExport() + "/" + scene + ".ans";
        std::map<std::string, std::string> fields = SauceFields(path);
        EXPECT_EQ("SAUCE v00", fields["Id"]) << scene;
        EXPECT_EQ(std::string("mireway board ad - ") + scene, fields["Title"]);
        EXPECT_EQ("korvath", fields["Author"]);
        EXPECT_EQ("mireway", fields["Group"]);
        EXPECT_EQ(exporter::kSauceDate, fields["Date"]);
        EXPECT_EQ("1", fields["Datatype"]);
        EXPECT_EQ("1", fields["Filetype"]);
        EXPECT_EQ("0b00000100", fields["Flags"]) << "9-pixel letter spacing, nothing else";
        EXPECT_EQ("80", fields["Tinfo1"]);
        EXPECT_EQ("25", fields["Tinfo2"]);
        EXPECT_EQ("IBM VGA", fields["Tinfos"]);

        EXPECT_EQ("An ad for mireway, a dial-up board: 0105 550100", fields["Comments"]);
        // FileSize counts the art up to the end-of-file mark; the comment
        // block of two 64-character lines stands between the two.
        const std::string bytes = exptest::ReadFile(path);
        const size_t comment_bytes = 5 + 2 * 64;
        ASSERT_GE(bytes.size(), 129u + comment_bytes);
        const std::string record = bytes.substr(bytes.size() - 128);
        const uint32_t file_size = uint8_t(record[90]) | uint8_t(record[91]) << 8 | uint8_t(record[92]) << 16 |
                                   uint32_t(uint8_t(record[93])) << 24;
        EXPECT_EQ(2, record[104]) << "comment lines";
        EXPECT_EQ(bytes.size() - 129 - comment_bytes, file_size) << scene;
        EXPECT_EQ('\x1a', bytes[file_size]) << scene;
        const auto line = [](const std::string& text) { return text + std::string(64 - text.size(), ' '); };
        EXPECT_EQ("COMNT" + line("An ad for mireway, a dial-up board: 0105 550100") +
                      line("Written by mireway board ad 1.0 (mireway-export)"),
                  bytes.substr(file_size + 1, comment_bytes))
            << scene;
        // A reset first, so that a board showing it after coloured text
        // does not lend it those colours; and one last.
        EXPECT_EQ("\x1b[0m", bytes.substr(0, 4)) << scene;
        EXPECT_EQ("\x1b[0m", bytes.substr(file_size - 4, 4)) << scene;
        // Nothing of the art is a control code but the escapes, CR and LF.
        for (size_t at = 0; at < file_size; ++at) {
            const uint8_t byte = uint8_t(bytes[at]);
            EXPECT_TRUE(byte >= 0x20 ? byte != 0x7F : byte == 0x1B || byte == '\r' || byte == '\n')
                << scene << ": byte " << int(byte) << " at " << at;
        }
    }
}

TEST(ExportScenes, EachPngNamesItsTitleAuthorAndSoftware) {
    for (const char* scene : kScenes) {
        const std::string bytes = exptest::ReadFile(exptest::OrdinaryExport() + "/" + scene + ".png");
        for (const std::string& text :
             {"tEXtTitle" + std::string(1, '\0') + "mireway board ad - " + scene,
              "tEXtAuthor" + std::string(1, '\0') + "korvath",
              "tEXtSoftware" + std::string(1, '\0') + "mireway board ad 1.0 (mireway-export)"})
            EXPECT_NE(std::string::npos, bytes.find(text)) << scene << ": " << text.substr(4);
    }
}

// The ROM font as FreeType draws it from fonts-pc: lines that join across
// cells, shading that tiles, and the 9-dot font the 8-dot one but for the
// VGA's 9-dot alternates (which the loader has checked keep the ninth
// column blank, and C0h-DFh's repeating the eighth).
TEST(ExportScenes, TheVgaFontsLinesJoinShadesTileAndNineDotAlternatesAreTheVgas) {
    exporter::Font nine, eight;
    std::string error;
    ASSERT_TRUE(exporter::LoadFont(exporter::kDefaultFontPath, nine, error)) << error;
    ASSERT_TRUE(exporter::LoadFont(exporter::kPageFontPath, eight, error)) << error;
    const auto lit = [&](uint8_t code, int x, int y) { return (nine.glyphs[code][y] >> (7 - x)) & 1; };
    // A horizontal line lit across the whole cell, or from its middle to
    // the edge it goes to (the ninth column repeats it rightwards); a
    // vertical one down it.
    for (const uint8_t code : {0xC4, 0xC5, 0xCD, 0xC3, 0xC0, 0xDA, 0xB4, 0xBF, 0xD9}) {
        const bool rightwards = code >= 0xC0 && code <= 0xDF && code != 0xD9;
        const bool leftwards = code != 0xC3 && code != 0xC0 && code != 0xDA;
        bool joins = false;
        for (int y = 0; y < 16; ++y)
            joins = joins || ((!rightwards || lit(code, 7, y)) && (!leftwards || lit(code, 0, y)) && lit(code, 4, y));
        EXPECT_TRUE(joins) << std::hex << int(code);
    }
    for (const uint8_t code : {0xB3, 0xBA, 0xC5, 0xB4, 0xC3}) {
        bool down = false;
        for (int x = 0; x < 8; ++x) {
            bool column = true;
            for (int y = 0; y < 16; ++y) column = column && lit(code, x, y);
            down = down || column;
        }
        EXPECT_TRUE(down) << std::hex << int(code);
    }
    // Shades of a quarter, a half and three quarters that repeat every
    // second row, so that they tile from cell to cell; the full block full.
    const int shares[] = {32, 64, 96};
    for (int shade = 0; shade < 3; ++shade) {
        const uint8_t code = uint8_t(0xB0 + shade);
        int count = 0;
        for (int y = 0; y < 16; ++y) {
            count += __builtin_popcount(nine.glyphs[code][y]);
            EXPECT_EQ(nine.glyphs[code][y], nine.glyphs[code][(y + 2) % 16]) << std::hex << int(code);
        }
        EXPECT_EQ(shares[shade], count) << std::hex << int(code);
    }
    for (int y = 0; y < 16; ++y) EXPECT_EQ(0xFF, nine.glyphs[0xDB][y]);
    // The characters the VGA draws from its 9x16 alternate table.
    const std::vector<int> alternates = {0x1D, 0x30, 0x4D, 0x54, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x6D, 0x76,
                                         0x77, 0x78, 0x91, 0x9B, 0x9D, 0x9E, 0xAB, 0xAC, 0xE8, 0xED};
    std::vector<int> differing;
    for (int code = 0; code < 256; ++code)
        if (memcmp(nine.glyphs[code], eight.glyphs[code], 16) != 0) differing.push_back(code);
    EXPECT_EQ(alternates, differing);
}

// ansilove draws every scene with the same glyphs but in the cells of the
// characters where its font is not the ROM's 9-dot one: the VGA's 9-dot
// alternates it does not use (0 m v w x) and three strokes of its own
// (the backtick, f, and a solid bar where the ROM's is broken).
TEST(ExportScenes, AnsiloveDrawsTheSameGlyphsButWhereItsFontIsNotTheRoms) {
    const std::string kTheirs = "0mvwx`f|";
    for (const char* scene : kScenes) {
        const std::string path = exptest::OrdinaryExport() + "/" + scene + ".ans";
        int status = 0;
        exptest::Capture("ansilove -q -S -o '" + path + ".theirs.png' '" + path + "' 2>&1", status);
        exptest::Image ours, theirs;
        ASSERT_TRUE(exptest::ReadPng(exptest::OrdinaryExport() + "/" + scene + ".png", ours));
        ASSERT_TRUE(exptest::ReadPng(path + ".theirs.png", theirs)) << scene;
        ASSERT_EQ(ours.width, theirs.width);
        const exptest::Golden golden = exptest::ReadGolden(scene);
        int differing = 0;
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) {
                bool same = true;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 9; ++x)
                        same = same && ours.At(column * 9 + x, row * 16 + y) == theirs.At(column * 9 + x, row * 16 + y);
                if (same) continue;
                ++differing;
                EXPECT_NE(std::string::npos, kTheirs.find(char(golden.cells[row][column].character)))
                    << scene << " cell " << column + 1 << "," << row + 1 << ": '"
                    << char(golden.cells[row][column].character) << "'";
            }
        if (std::string(scene) == "panel") {
            EXPECT_GT(differing, 0) << "the panel's bars are broken in the ROM";
        }
    }
}

// Screens the show never makes: a full 80-column row, a coloured background
// running to the row's end, blink, bright colours, an empty last row.
exporter::ScreenShot Unusual() {
    exporter::ScreenShot shot{};
    for (auto& row : shot.text)
        for (emu::Cell& cell : row) cell = {' ', 0x07};
    for (int column = 0; column < 80; ++column) shot.text[2][column] = {uint8_t('A' + column % 26), 0x1E};
    for (int column = 10; column < 80; ++column) shot.text[5][column] = {' ', 0x40};
    shot.text[5][3] = {'x', 0x8C};
    shot.text[7][0] = {'y', 0x0A};
    shot.text[7][79] = {'z', 0x75};
    shot.text[24][0] = {' ', 0x07};
    return shot;
}

exptest::Golden GoldenOf(const exporter::ScreenShot& shot) {
    exptest::Golden golden{};
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            golden.cells[row][column] = {shot.text[row][column].character,
                                         uint8_t(shot.text[row][column].attribute & 0x7F)};
    return golden;
}

TEST(ExportScenes, RowsAndColoursTheShowNeverMakesStillRenderInPlace) {
    const exporter::ScreenShot shot = Unusual();
    std::string art, error;
    ASSERT_TRUE(exporter::AnsiArt(shot, "unusual", art, error)) << error;
    // Only ESC[0;...m codes of the allowed numbers, and the final ESC[0m.
    for (size_t at = art.find('\x1b'); at != std::string::npos && at < art.find('\x1a');
         at = art.find('\x1b', at + 1)) {
        const size_t end = art.find('m', at);
        ASSERT_NE(std::string::npos, end);
        std::istringstream numbers(art.substr(at + 2, end - at - 2));
        std::string number;
        ASSERT_TRUE(std::getline(numbers, number, ';') && number == "0") << art.substr(at, end - at + 1);
        while (std::getline(numbers, number, ';')) {
            const int n = std::stoi(number);
            EXPECT_TRUE(n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47)) << n;
        }
    }
    EXPECT_NE(std::string::npos, art.find("\x1b[0;1;5;31;40mx")) << "bright red, blinking";
    const std::string directory = exptest::NewDirectory("unusual");
    {
        std::ofstream file(directory + "/unusual.ans", std::ios::binary);
        file << art;
    }
    const std::string faults = RenderedWithAnsilove(directory + "/unusual.ans", GoldenOf(shot));
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(ExportScenes, TheNinthColumnRepeatsTheEighthOnlyForLineDrawingCharacters) {
    exporter::Font font{};
    for (auto& glyph : font.glyphs)
        for (uint8_t& line : glyph) line = 0xFF;
    exporter::ScreenShot shot{};
    for (auto& row : shot.colours)
        for (emu::VisibleColours& colours : row) colours = {{63, 63, 63}, {0, 0, 0}};
    struct Case {
        uint8_t character;
        bool ninth_lit;
    };
    const Case cases[] = {{0xBF, false}, {0xC0, true}, {0xC4, true}, {0xDF, true}, {0xE0, false}, {'A', false}};
    for (int i = 0; i < 6; ++i) shot.text[0][i] = {cases[i].character, 0x0F};
    exporter::Raster raster;
    exporter::DrawScreen(shot, font, raster);
    for (int i = 0; i < 6; ++i) {
        const size_t ninth = (size_t(i) * 9 + 8) * 3;
        const size_t eighth = (size_t(i) * 9 + 7) * 3;
        EXPECT_EQ(255, raster.rgb[eighth]) << std::hex << int(cases[i].character);
        EXPECT_EQ(cases[i].ninth_lit ? 255 : 0, raster.rgb[ninth]) << std::hex << int(cases[i].character);
    }
}

// A screen holding every character code, 00h-FFh: the writer refuses each
// control code by its cell, and writes the same screen without them, 00h as
// the blank the PC shows, for ansilove to render in place.
TEST(ExportScenes, ControlCodesAreRefusedAndEveryOtherCharacterWritten) {
    exporter::ScreenShot shot{};
    for (auto& row : shot.text)
        for (emu::Cell& cell : row) cell = {' ', 0x07};
    for (int code = 0; code < 256; ++code) shot.text[2 + code / 64][8 + code % 64] = {uint8_t(code), 0x1F};
    std::string art, error;
    for (const int code : {0x01, 0x0A, 0x0D, 0x1A, 0x1B, 0x1F, 0x7F}) {
        exporter::ScreenShot one = shot;
        for (int other = 1; other < 256; ++other)
            if (other != code && (other < 0x20 || other == 0x7F))
                one.text[2 + other / 64][8 + other % 64].character = '.';
        EXPECT_FALSE(exporter::AnsiArt(one, "codes", art, error)) << code;
        char where[64];
        snprintf(where, sizeof where, "%02Xh at row %d, column %d", code, 3 + code / 64, 9 + code % 64);
        EXPECT_NE(std::string::npos, error.find(where)) << error;
    }
    for (int code = 1; code < 256; ++code)
        if (code < 0x20 || code == 0x7F) shot.text[2 + code / 64][8 + code % 64].character = '.';
    ASSERT_TRUE(exporter::AnsiArt(shot, "codes", art, error)) << error;
    const size_t end = art.find('\x1a');
    EXPECT_EQ(std::string::npos, art.substr(0, end).find('\0')) << "00h written as a blank";
    for (size_t at = 0; at < end; ++at) {
        const uint8_t byte = uint8_t(art[at]);
        EXPECT_TRUE(byte >= 0x20 ? byte != 0x7F : byte == 0x1B || byte == '\r' || byte == '\n') << at;
    }
    const std::string directory = exptest::NewDirectory("codes");
    {
        std::ofstream file(directory + "/codes.ans", std::ios::binary);
        file << art;
    }
    exptest::Golden golden = GoldenOf(shot);
    const std::string faults = RenderedWithAnsilove(directory + "/codes.ans", golden);
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(ExportScenes, AnsilovesRenderOfEachSceneMatchesItsGoldenScreen) {
    for (const char* scene : kScenes) {
        const std::string faults =
            RenderedWithAnsilove(exptest::OrdinaryExport() + "/" + scene + ".ans", exptest::ReadGolden(scene));
        EXPECT_TRUE(faults.empty()) << scene << ".ans:\n" << faults;
    }
}

TEST(ExportScenes, EachPngIsTheGoldenScreenDrawnInTheVgaFont) {
    exporter::Font font;
    std::string error;
    ASSERT_TRUE(exporter::LoadFont(exporter::kDefaultFontPath, font, error)) << error;
    for (const char* scene : kScenes) {
        exptest::Image image;
        ASSERT_TRUE(exptest::ReadPng(exptest::OrdinaryExport() + "/" + scene + ".png", image)) << scene;
        const std::string faults = exptest::CompareCells(image, exptest::ReadGolden(scene), font.glyphs);
        EXPECT_TRUE(faults.empty()) << scene << ".png:\n" << faults;
    }
}

}  // namespace
