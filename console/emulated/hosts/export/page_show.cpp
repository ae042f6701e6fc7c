// The show as the page draws it: the recorder's timeline as frames of what
// changed, and the scenes' words.
#include <ctype.h>
#include <string.h>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/hosts/export/credits.h"
#include "console/emulated/hosts/export/page_parts.h"

namespace exporter {
namespace {

constexpr int kCells = emu::kRows * emu::kColumns;

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

struct Colour {
    uint8_t red, green, blue;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The 16 text colours a picture shows: a cell's colours come from its
// attribute alone (bit 7 blinks, and the background takes bits 4-6), so the
// cells on the screen tell every colour in use; the others stay as they were.
void ColoursShown(const ScreenShot& shot, Colour (&colours)[16]) {
    for (int row = 0; row < emu::kRows; ++row) {
        for (int column = 0; column < emu::kColumns; ++column) {
            const uint8_t attribute = shot.text[row][column].attribute;
            const terminal::Rgb8 foreground = terminal::Rgb8FromDac(shot.colours[row][column].foreground);
            const terminal::Rgb8 background = terminal::Rgb8FromDac(shot.colours[row][column].background);
            colours[attribute & 0x0F] = {foreground.red, foreground.green, foreground.blue};
            colours[(attribute >> 4) & 0x07] = {background.red, background.green, background.blue};
        }
    }
}

const emu::Cell& CellAt(const ScreenShot& shot, int index) {
    return shot.text[index / emu::kColumns][index % emu::kColumns];
}

std::string RowText(const ScreenShot& shot, int row) {
    std::string text;
    for (int column = 0; column < emu::kColumns; ++column) {
        const uint8_t character = shot.text[row][column].character;
        text += character >= 0x20 && character < 0x7F ? static_cast<char>(character) : ' ';
    }
    return text;
}

// The row's words: frame characters and blanks at either end dropped,
// runs of blanks inside made one.
std::string Words(const std::string& row) {
    const char kFrame[] = " |`.-";
    const size_t first = row.find_first_not_of(kFrame);
    if (first == std::string::npos) return "";
    const std::string inner = row.substr(first, row.find_last_not_of(kFrame) - first + 1);
    std::string words;
    for (const char c : inner)
        if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
    return words;
}

// Lines of prose, not lettering or frame: two letters in a row somewhere.
bool HasWord(const std::string& text) {
    for (size_t i = 1; i < text.size(); ++i)
        if (isalpha(static_cast<unsigned char>(text[i - 1])) && isalpha(static_cast<unsigned char>(text[i])))
            return true;
    return false;
}

}  // namespace

std::string PageFrames(const Recording& recording) {
    std::string out;
    Put32(out, static_cast<uint32_t>(recording.timeline.size()));
    Colour colours[16] = {};
    emu::Cell cells[kCells] = {};
    for (const ScreenShot& shot : recording.timeline) {
        Put32(out, static_cast<uint32_t>(shot.at_us));
        Colour now[16];
        memcpy(now, colours, sizeof now);
        ColoursShown(shot, now);
        std::string changed;
        uint8_t count = 0;
        for (uint8_t index = 0; index < 16; ++index) {
            if (now[index] == colours[index]) continue;
            changed += static_cast<char>(index);
            changed += static_cast<char>(now[index].red);
            changed += static_cast<char>(now[index].green);
            changed += static_cast<char>(now[index].blue);
            colours[index] = now[index];
            ++count;
        }
        out += static_cast<char>(count);
        out += changed;
        std::string runs;
        uint32_t run_count = 0;
        for (int index = 0; index < kCells;) {
            if (CellAt(shot, index) == cells[index]) {
                ++index;
                continue;
            }
            int end = index;
            while (end < kCells && !(CellAt(shot, end) == cells[end])) ++end;
            Put16(runs, static_cast<uint32_t>(index));
            Put16(runs, static_cast<uint32_t>(end - index));
            for (; index < end; ++index) {
                cells[index] = CellAt(shot, index);
                runs += static_cast<char>(cells[index].character);
                runs += static_cast<char>(cells[index].attribute);
            }
            ++run_count;
        }
        Put16(out, run_count);
        out += runs;
    }
    return out;
}

std::string PageGlyphs(const Font& font) { return {reinterpret_cast<const char*>(font.glyphs), sizeof font.glyphs}; }

SceneWords SceneText(const Recording& recording, Scene scene) {
    const ScreenShot& shot = recording.scenes[scene];
    SceneWords words{shot.at_us, ""};
    // Back from the moment the scene was taken, while the text is the same.
    for (size_t i = recording.timeline.size(); i-- > 0;) {
        const ScreenShot& earlier = recording.timeline[i];
        if (earlier.at_us > shot.at_us) continue;
        if (memcmp(earlier.text, shot.text, sizeof shot.text) != 0) break;
        words.stands_us = earlier.at_us;
    }
    if (scene == kName) {
        words.text = kBoardName;
        return words;
    }
    if (scene == kNumber) {
        words.text = kBoardNumber;
        return words;
    }
    for (int row = 0; row < emu::kRows; ++row) {
        const std::string line = Words(RowText(shot, row));
        if (line.empty() || (scene == kPanel && !HasWord(line))) continue;
        if (!words.text.empty()) words.text += '\n';
        words.text += line;
    }
    return words;
}

}  // namespace exporter
