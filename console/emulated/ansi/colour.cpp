// Colour picks: the DAC's colours in 24-bit, xterm 256 and ANSI 16, and which the terminal takes.
#include "console/emulated/ansi/colour.h"

#include <stdlib.h>
#include <string.h>

namespace terminal {
namespace {

const uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

uint32_t DistanceSquared(Rgb8 a, Rgb8 b) {
    const int dr = a.red - b.red;
    const int dg = a.green - b.green;
    const int db = a.blue - b.blue;
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

uint8_t NearestCubeLevel(uint8_t value) {
    uint8_t best = 0;
    for (uint8_t i = 1; i < 6; ++i)
        if (abs(kCubeLevels[i] - value) < abs(kCubeLevels[best] - value)) best = i;
    return best;
}

bool Contains(const char* text, const char* part) { return text != nullptr && strstr(text, part) != nullptr; }
bool Equals(const char* text, const char* other) { return text != nullptr && strcmp(text, other) == 0; }

}  // namespace

Rgb8 Rgb8FromDac(emu::Rgb6 colour) {
    const auto widen = [](uint8_t v) {
        v &= 0x3F;
        return static_cast<uint8_t>((v << 2) | (v >> 4));
    };
    return {widen(colour.red), widen(colour.green), widen(colour.blue)};
}

Rgb8 Xterm256Rgb(uint8_t index) {
    if (index >= 232) {
        const uint8_t grey = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    if (index < 16) return Ansi16Rgb(index);
    const uint8_t cube = static_cast<uint8_t>(index - 16);
    return {kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

// The cube's nearest colour is found per component; the grey ramp is a line
// of its own, and a grey often lies nearer to it than to the cube's greys.
uint8_t Nearest256(Rgb8 colour) {
    const uint8_t cube = static_cast<uint8_t>(16 + 36 * NearestCubeLevel(colour.red) +
                                              6 * NearestCubeLevel(colour.green) + NearestCubeLevel(colour.blue));
    const int mean = (colour.red + colour.green + colour.blue) / 3;
    int step = (mean - 8 + 5) / 10;
    if (step < 0) step = 0;
    if (step > 23) step = 23;
    const uint8_t grey = static_cast<uint8_t>(232 + step);
    uint8_t best = cube;
    uint32_t best_distance = DistanceSquared(colour, Xterm256Rgb(cube));
    // The mean's neighbours too: the nearest grey in RGB space need not be
    // the one nearest the mean once rounding is involved.
    for (int candidate = grey - 1; candidate <= grey + 1; ++candidate) {
        if (candidate < 232 || candidate > 255) continue;
        const uint32_t distance = DistanceSquared(colour, Xterm256Rgb(static_cast<uint8_t>(candidate)));
        if (distance < best_distance) {
            best = static_cast<uint8_t>(candidate);
            best_distance = distance;
        }
    }
    return best;
}

Rgb8 Ansi16Rgb(uint8_t index) {
    static const Rgb8 kColours[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                                      {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                                      {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                                      {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
    return kColours[index & 0x0F];
}

uint8_t AnsiIndexOfTextColour(uint8_t colour) {
    static const uint8_t kAnsiOfTextColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    return kAnsiOfTextColour[colour & 0x0F];
}

namespace {

// Which of red, green and blue carry a colour's hue (bits 0, 1, 2): those
// at least half its strongest. A grey, and black, carry all three.
uint8_t HueComponents(Rgb8 colour) {
    const uint32_t strongest = colour.red > colour.green ? (colour.red > colour.blue ? colour.red : colour.blue)
                                                         : (colour.green > colour.blue ? colour.green : colour.blue);
    if (strongest == 0) return 7;
    return static_cast<uint8_t>((2u * colour.red >= strongest ? 1 : 0) | (2u * colour.green >= strongest ? 2 : 0) |
                                (2u * colour.blue >= strongest ? 4 : 0));
}

}  // namespace

// Only the entries of the colour's own hue, and black, are candidates: a
// colour dimmed step by step falls to black through its own dark form, as
// cyan through dark cyan, never through another hue's entry (the greys are
// nearer to a half-dark cyan than dark cyan is).
uint8_t Nearest16(Rgb8 colour) {
    const uint8_t hue = HueComponents(colour);
    uint8_t best = 0;
    uint32_t best_distance = DistanceSquared(colour, Ansi16Rgb(0));
    for (uint8_t i = 1; i < 16; ++i) {
        if (HueComponents(Ansi16Rgb(i)) != hue) continue;
        const uint32_t distance = DistanceSquared(colour, Ansi16Rgb(i));
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

ColourMode ChooseColourMode(const TerminalDescription& d) {
    // GNU screen passes COLORTERM on from the terminal outside it but
    // misreads 24-bit codes (dim, underlined, wrong colours): inside it,
    // COLORTERM speaks of another terminal. tmux sets TERM screen* too.
    const bool in_gnu_screen =
        d.sty != nullptr || (d.tmux == nullptr && d.term != nullptr && strncmp(d.term, "screen", 6) == 0);
    if (!in_gnu_screen && (Equals(d.colorterm, "truecolor") || Equals(d.colorterm, "24bit")))
        return ColourMode::kTrueColour;
    if (d.terminfo_rgb) return ColourMode::kTrueColour;
    // Terminals known to take 24-bit colour whether or not they say so.
    if (Contains(d.term, "direct") || Contains(d.term, "kitty") || Contains(d.term, "alacritty") ||
        Contains(d.term, "foot") || Contains(d.term, "wezterm") || Equals(d.term_program, "iTerm.app") ||
        Equals(d.term_program, "WezTerm") || Equals(d.term_program, "vscode"))
        return ColourMode::kTrueColour;
    // VTE has taken 24-bit colour since 0.36.
    if (d.vte_version != nullptr && atoi(d.vte_version) >= 3600) return ColourMode::kTrueColour;
    if (d.terminfo_colours >= 256 || Contains(d.term, "256color")) return ColourMode::kIndexed256;
    return ColourMode::kAnsi16;
}

}  // namespace terminal
