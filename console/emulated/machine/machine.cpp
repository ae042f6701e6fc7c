/*
 * Keeps the emulated PC in one global, g_machine, which the port, keyboard and colour functions
 * read and change directly. PowerOn must come first, as it clears everything and sets mode 3. Time
 * is not stored here: callers pass it in, and the retrace bit is worked out from it. Colours are
 * looked up at each call through the colour map and the DAC, so a DAC write recolours cells whose
 * text is untouched.
 */
#include "console/emulated/machine/machine.h"

#include <string.h>

namespace emu {

Machine g_machine;

uint64_t FrameStartUs(uint64_t frame) { return frame * kFrameNumerator / kDotClockHz; }

uint64_t FrameAt(uint64_t time_us) {
    // Both divisions round down, so this estimate can be a frame low. Frame 1 starts at 14268 us,
    // but 14268 gives 0 here, and the first loop raises it to 1.
    uint64_t frame = time_us * kDotClockHz / kFrameNumerator;
    while (FrameStartUs(frame + 1) <= time_us) ++frame;
    while (frame > 0 && FrameStartUs(frame) > time_us) --frame;
    return frame;
}

// FrameAt never returns a frame that starts later than the time given, so the unsigned difference
// cannot wrap.
bool InRetrace(uint64_t time_us) { return time_us - FrameStartUs(FrameAt(time_us)) < kRetraceLengthUs; }

Rgb6 DefaultDacEntry(uint8_t index) {
    if (index >= 64) return {0, 0, 0};
    // Bits 0-2 are the strong blue, green, red (42); bits 3-5 the weak ones (21).
    const auto component = [index](int strong_bit, int weak_bit) {
        // Index 20 has bits 2 and 4 set: strong red 42, weak green 21, no blue, which is brown.
        return static_cast<uint8_t>(42 * ((index >> strong_bit) & 1) + 21 * ((index >> weak_bit) & 1));
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

void SetMode3() {
    Machine& m = g_machine;
    m.video_mode = 3;
    m.screen_columns = kColumns;
    m.screen_rows = kRows;
    for (auto& row : m.text)
        for (auto& cell : row) cell = {' ', 0x07};
    for (int i = 0; i < 256; ++i) m.dac.entries[i] = DefaultDacEntry(static_cast<uint8_t>(i));
    // Colour 6 goes to entry 20 (brown, not dark yellow); 8-15 to the bright
    // block 56-63.
    static const uint8_t kColourMap[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    memcpy(m.attribute_map, kColourMap, sizeof kColourMap);
    m.cursor_column = 0;
    m.cursor_row = 0;
    m.cursor_start = 0x06;
    m.cursor_end = 0x07;
    ++m.mode_sets;
}

void PowerOn() {
    // Clearing comes first, so the mode set's values survive it and mode_sets starts at 1.
    memset(&g_machine, 0, sizeof g_machine);
    SetMode3();
}

uint8_t ReadDacData() {
    Dac& dac = g_machine.dac;
    const Rgb6& entry = dac.entries[dac.read_index];
    const uint8_t components[3] = {entry.red, entry.green, entry.blue};
    const uint8_t value = components[dac.read_component];
    if (++dac.read_component == 3) {
        dac.read_component = 0;
        ++dac.reads[dac.read_index];
        ++dac.read_index;
    }
    return value;
}

uint8_t ReadPort(uint16_t port, uint64_t now_us) {
    switch (port) {
        case 0x3C9: return ReadDacData();
        case 0x3DA: return InRetrace(now_us) ? 0x08 : 0x00;
        default: return 0xFF;  // nothing answers: the bus floats high
    }
}

void WritePort(uint16_t port, uint8_t value) {
    Dac& dac = g_machine.dac;
    switch (port) {
        case 0x3C7:
            dac.read_index = value;
            dac.read_component = 0;
            break;
        case 0x3C8:
            dac.write_index = value;
            dac.write_component = 0;
            break;
        case 0x3C9:
            // Components wait in the latch until the third arrives, so no entry ever shows a
            // half-written colour.
            dac.write_latch[dac.write_component] = value & 0x3F;
            if (++dac.write_component == 3) {
                dac.write_component = 0;
                dac.entries[dac.write_index] = {dac.write_latch[0], dac.write_latch[1], dac.write_latch[2]};
                ++dac.writes[dac.write_index];
                ++dac.write_index;
            }
            break;
        default: break;
    }
}

Rgb6 TextColour(uint8_t colour) { return g_machine.dac.entries[g_machine.attribute_map[colour & 0x0F]]; }

VisibleColours CellColours(uint8_t column, uint8_t row) {
    const uint8_t attribute = g_machine.text[row][column].attribute;
    // Bit 7 is blink, not background intensity, as the BIOS leaves it.
    return {TextColour(attribute & 0x0F), TextColour((attribute >> 4) & 0x07)};
}

bool KeyboardEmpty() { return g_machine.keyboard_head == g_machine.keyboard_tail; }

bool PushKeystroke(uint16_t keystroke) {
    Machine& m = g_machine;
    const uint8_t next = static_cast<uint8_t>((m.keyboard_tail + 1) % kKeyboardBufferWords);
    // One word stays free to tell full from empty: with head 0 and tail 15, next is 0 and the key
    // is refused.
    if (next == m.keyboard_head) return false;
    m.keyboard[m.keyboard_tail] = keystroke;
    m.keyboard_tail = next;
    return true;
}

// Call only when KeyboardEmpty() is false: on an empty buffer the head would step past the tail,
// and 15 stale words would count as keystrokes.
uint16_t PopKeystroke() {
    Machine& m = g_machine;
    const uint16_t keystroke = m.keyboard[m.keyboard_head];
    m.keyboard_head = static_cast<uint8_t>((m.keyboard_head + 1) % kKeyboardBufferWords);
    return keystroke;
}

void FlushKeyboard() { g_machine.keyboard_head = g_machine.keyboard_tail; }

}  // namespace emu
