// The ANSI art writer: the attribute bytes of text memory as ESC[0;...m
// codes, rows laid out as the art renderers count them.
#include "console/emulated/hosts/export/ansi_art.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/escapes.h"
#include "console/emulated/hosts/export/credits.h"

namespace exporter {
namespace {

using terminal::AnsiIndexOfTextColour;
using terminal::BlankGlyph;

uint8_t Background(uint8_t attribute) { return (attribute >> 4) & 0x07; }

// Glyphs a terminal or a SAUCE reader would take for a control code: 1Ah
// ends the file for SAUCE readers, 1Bh starts an escape, 0Ah-0Dh move the
// cursor, 7Fh is dropped by terminals. No viewer agrees on another way to
// write them, so a screen holding one is refused.
bool ControlCode(uint8_t character) { return (character >= 0x01 && character <= 0x1F) || character == 0x7F; }

// A cell that shows nothing but the black the renderers start from.
bool Empty(const emu::Cell& cell) { return BlankGlyph(cell.character) && Background(cell.attribute) == 0; }

void AppendAttribute(std::string& out, uint8_t attribute) {
    out += terminal::kCsiPrefix;
    out += '0';
    if (attribute & 0x08) out += ";1";
    if (attribute & 0x80) out += ";5";
    out += ";3";
    out += static_cast<char>('0' + AnsiIndexOfTextColour(attribute & 0x07));
    out += ";4";
    out += static_cast<char>('0' + AnsiIndexOfTextColour(Background(attribute)));
    out += 'm';
}

void AppendPadded(std::string& out, const std::string& text, size_t width, char pad) {
    const std::string kept = text.substr(0, width);
    out += kept;
    out.append(width - kept.size(), pad);
}

void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The comment block: "COMNT", then kCommentLines lines of 64 characters,
// space-padded.
constexpr uint8_t kCommentLines = 2;

void AppendComments(std::string& out) {
    out += "COMNT";
    AppendPadded(out, std::string("An ad for ") + kBoardName + ", a dial-up board: " + kBoardNumber, 64, ' ');
    AppendPadded(out, "Written by " + SoftwareName(), 64, ' ');
}

// The 128-byte SAUCE 00 record for an 80x25 ANSi file of `file_size` bytes.
void AppendSauce(std::string& out, const std::string& title, uint32_t file_size) {
    out += "SAUCE00";
    AppendPadded(out, title, 35, ' ');
    AppendPadded(out, kArtAuthor, 20, ' ');
    AppendPadded(out, kArtGroup, 20, ' ');
    out += kSauceDate;
    AppendLittleEndian(out, file_size, 4);
    out += static_cast<char>(1);  // DataType: character
    out += static_cast<char>(1);  // FileType: ANSi
    AppendLittleEndian(out, emu::kColumns, 2);
    AppendLittleEndian(out, emu::kRows, 2);
    AppendLittleEndian(out, 0, 2);
    AppendLittleEndian(out, 0, 2);
    out += static_cast<char>(kCommentLines);
    // TFlags: letter spacing 10b (9 pixels, as the VGA's text mode draws),
    // aspect ratio and iCE colours left unset.
    out += static_cast<char>(0x04);
    AppendPadded(out, "IBM VGA", 22, '\0');
}

}  // namespace

bool AnsiArt(const ScreenShot& shot, const std::string& title, std::string& out, std::string& error) {
    for (uint8_t row = 0; row < emu::kRows; ++row)
        for (uint8_t column = 0; column < emu::kColumns; ++column)
            if (ControlCode(shot.text[row][column].character)) {
                char text[96];
                snprintf(text, sizeof text, "character %02Xh at row %d, column %d is a control code to ANSI art",
                         shot.text[row][column].character, row + 1, column + 1);
                error = text;
                return false;
            }
    // A board may show the file after text of other colours.
    out = terminal::kSgrReset;
    int attribute = -1;
    for (uint8_t row = 0; row < emu::kRows; ++row) {
        int last = emu::kColumns - 1;
        while (last >= 0 && Empty(shot.text[row][last])) --last;
        for (int column = 0; column <= last; ++column) {
            const emu::Cell& cell = shot.text[row][column];
            const bool blank = BlankGlyph(cell.character);
            // A blank shows only its background: the foreground in force may stay.
            const bool fits =
                attribute >= 0 && (blank ? Background(static_cast<uint8_t>(attribute)) == Background(cell.attribute)
                                         : attribute == cell.attribute);
            if (!fits) {
                AppendAttribute(out, cell.attribute);
                attribute = cell.attribute;
            }
            terminal::AppendGlyph(out, blank ? ' ' : cell.character, true);
        }
        if (row + 1 == emu::kRows) {
            // Renderers count the rows down to the last drawn cell: a blank
            // one keeps the picture 25 rows high.
            if (last < 0) out += ' ';
            break;
        }
        // A row filled to its 80th column has moved the renderer's cursor to
        // the next row already; a line end would count a row twice.
        if (last == emu::kColumns - 1) continue;
        if (attribute >= 0 && Background(static_cast<uint8_t>(attribute)) != 0) {
            // A coloured background must not run on into the empty rest.
            out += terminal::kSgrReset;
            attribute = -1;
        }
        out += "\r\n";
    }
    out += terminal::kSgrReset;
    const uint32_t file_size = static_cast<uint32_t>(out.size());
    out += '\x1a';
    AppendComments(out);
    AppendSauce(out, title, file_size);
    return true;
}

}  // namespace exporter
