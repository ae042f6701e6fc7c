// An emulated PC in VGA text mode: screen memory, the DAC, the attribute
// controller's colour map, the CRTC cursor, the BIOS keyboard buffer and the
// display's frame timing, as plain state.
//
// This is the one model of the screen. The tests look at it and every host
// shows it (the terminal player draws it); none of them keeps a copy of its
// rules.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace emu {

constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;

struct Cell {
    uint8_t character;
    uint8_t attribute;

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Rgb6 {
    uint8_t red;
    uint8_t green;
    uint8_t blue;

    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// ---------------------------------------------------------------------------
// The DAC, as the ports show it:
//   3C7h  write: read index; the next three reads of 3C9h give R, G, B
//   3C8h  write: write index; the next three writes of 3C9h set R, G, B
//   3C9h  data; after the third component the index moves on by one
// Components are 6 bits; the top two bits of a written value are dropped.
// ---------------------------------------------------------------------------
struct Dac {
    Rgb6 entries[256];
    uint8_t read_index;
    uint8_t read_component;
    uint8_t write_index;
    uint8_t write_component;
    uint8_t write_latch[3];
    // Whole entries transferred through the ports since power-on.
    uint32_t reads[256];
    uint32_t writes[256];
};

// Input status register 1 (3DAh): bit 3 is set while the vertical retrace
// runs. Mode 3 is 720x400 at a 25.175 MHz dot clock with 800 clocks per line
// and 449 lines per frame: 70.086 frames per second.
constexpr uint64_t kFrameNumerator = 800ull * 449ull * 1000000ull;  // us * 25175000
constexpr uint64_t kDotClockHz = 25175000ull;
// Vertical sync lasts two lines of the 449: about 64 us of each frame.
constexpr uint64_t kRetraceLengthUs = 64;

// Start of frame (and of its retrace) number `frame`, in us since power-on.
uint64_t FrameStartUs(uint64_t frame);
// The frame whose retrace start is the latest at or before `time_us`.
uint64_t FrameAt(uint64_t time_us);
bool InRetrace(uint64_t time_us);

// The BIOS keyboard buffer holds 15 keystrokes: 16 words, one always free.
constexpr uint8_t kKeyboardBufferWords = 16;

struct Machine {
    // Text memory at B800:0000, row by row.
    Cell text[kRows][kColumns];
    // The cells the console has written since power-on, blanks included; a
    // scroll moves the marks with the text. Until the first mode set the
    // other cells still show the screen as found, which no host can read.
    bool written[kRows][kColumns];
    Dac dac;
    // Attribute controller palette registers 0-15: text colour to DAC entry.
    uint8_t attribute_map[16];

    // What the BIOS data area records.
    uint8_t video_mode;
    uint8_t screen_columns;  // 0040:004A
    uint8_t screen_rows;     // 0040:0084 plus one
    uint8_t cursor_column;   // page 0, counted from 0
    uint8_t cursor_row;
    uint8_t cursor_start;  // CRTC 0Ah, bit 5 = cursor off
    uint8_t cursor_end;    // CRTC 0Bh

    // Keystrokes as the BIOS stores them: scan code high, character low.
    uint16_t keyboard[kKeyboardBufferWords];
    uint8_t keyboard_head;
    uint8_t keyboard_tail;

    // Interrupt 1Bh: the console's Ctrl-Break handler while it is hooked.
    bool break_vector_hooked;

    // Retraces waited for since power-on: what an observer of the display
    // would count as the program's frames.
    uint32_t retrace_waits;

    // Mode sets and scrolls since power-on, counted for hosts that show the
    // screen as found, which they cannot read back: they must tell it from
    // the screen the program has set up, and move it as the program scrolls.
    uint32_t mode_sets;
    uint32_t scrolls;
};

extern Machine g_machine;

// Power-on state: mode 3 set by the BIOS, cursor at the top left.
void PowerOn();

// BIOS interrupt 10h function 00h for mode 3: blank cells in 07h, default DAC
// and colour map, cursor (0, 0) visible in shape 06h/07h.
void SetMode3();

// The default DAC of the text modes: the 64-colour EGA set in entries 0-63,
// each bit pair giving one component 42 and 21; entries 64-255 black.
Rgb6 DefaultDacEntry(uint8_t index);

// A port read at `now_us`. Of the ports emulated only input status 1 (3DAh)
// tells the time, by its retrace bit; a read of any other needs no clock.
uint8_t ReadPort(uint16_t port, uint64_t now_us);
// 3C9h's read: the next component of the entry at the read index, the same
// at any moment.
uint8_t ReadDacData();
void WritePort(uint16_t port, uint8_t value);

// The colours a cell shows right now, through the colour map and the DAC.
struct VisibleColours {
    Rgb6 foreground;
    Rgb6 background;
};
VisibleColours CellColours(uint8_t column, uint8_t row);
// A text colour (0-15) through the colour map and the DAC.
Rgb6 TextColour(uint8_t colour);

// Keyboard buffer, as interrupt 9 fills it and interrupt 16h empties it.
bool KeyboardEmpty();
bool PushKeystroke(uint16_t keystroke);  // false: buffer full, key lost
uint16_t PopKeystroke();
void FlushKeyboard();

}  // namespace emu
