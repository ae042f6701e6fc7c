// How the emulated palette's colours are asked of a terminal: 24-bit where it
// takes them, else the nearest of the xterm 256 colours or of the 16 ANSI
// colours.
#pragma once

#include <stdint.h>

#include "console/emulated/machine/machine.h"

namespace terminal {

enum class ColourMode : uint8_t { kTrueColour, kIndexed256, kAnsi16 };

struct Rgb8 {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// 6-bit DAC components widened to 8 bits the way a VGA's DAC output spans
// the full range: 0, 21, 42, 63 become 0, 85, 170, 255.
Rgb8 Rgb8FromDac(emu::Rgb6 colour);

// The RGB an xterm shows for indices 16-255: the 6x6x6 cube on the levels
// 0, 95, 135, 175, 215, 255 and the grey ramp 8, 18, ..., 238.
Rgb8 Xterm256Rgb(uint8_t index);

// The nearest of indices 16-255 (0-15 differ from terminal to terminal, so
// they are never picked).
uint8_t Nearest256(Rgb8 colour);

// The RGB the 16 ANSI colours are taken to have: the PC's own 16 colours in
// ANSI order, which is what terminals' default palettes imitate.
Rgb8 Ansi16Rgb(uint8_t index);
uint8_t Nearest16(Rgb8 colour);

// The ANSI colour (0-15) of the PC's text colour `colour`: the PC orders
// its colours blue-green-red by bit, ANSI red-green-blue, so blue and red
// trade places.
uint8_t AnsiIndexOfTextColour(uint8_t colour);

// What a terminal is taken to take, from its environment and its terminfo
// entry. Any of the strings may be null.
struct TerminalDescription {
    const char* colorterm;
    const char* term;
    const char* term_program;
    const char* vte_version;
    bool terminfo_rgb;  // the RGB or Tc capability
    int terminfo_colours;
    const char* sty = nullptr;   // set inside GNU screen
    const char* tmux = nullptr;  // set inside tmux
};
ColourMode ChooseColourMode(const TerminalDescription& description);

}  // namespace terminal
