// The console's rules that do not depend on the machine beneath it: how
// SetForeground and SetBackground change TextAttribute, how a BIOS keystroke
// becomes the character WaitForKey returns, how the teletype puts text into
// the window and what a break found set does. Every console uses these;
// inline, so the DOS build pays nothing for sharing them.
#pragma once

#include <stdint.h>

// A colour above 15 keeps its low four bits and turns on blink. The
// background bits survive; the foreground and blink bits are replaced.
inline uint8_t AttributeWithForeground(uint8_t attribute, uint8_t colour) {
    if (colour & 0xF0) colour = static_cast<uint8_t>((colour & 0x0F) | 0x80);
    return static_cast<uint8_t>((attribute & 0x70) | colour);
}

// Only the colour's low three bits count; foreground and blink survive.
inline uint8_t AttributeWithBackground(uint8_t attribute, uint8_t colour) {
    return static_cast<uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

// The second half of an extended key, held for the next WaitForKey.
struct HeldScanCode {
    bool held;
    uint8_t scan_code;
};

// True, with the scan code, when an extended key's second half is waiting.
inline bool TakeHeldScanCode(HeldScanCode& held, uint8_t& character) {
    if (!held.held) return false;
    held.held = false;
    character = held.scan_code;
    return true;
}

// An extended key (character 0) gives 0 now and holds its scan code; the
// empty keystroke the BIOS stores for Ctrl-Break reads as 3.
inline uint8_t CharacterOfKeystroke(uint16_t keystroke, HeldScanCode& held) {
    if (keystroke == 0x0000) return 3;
    const uint8_t character = static_cast<uint8_t>(keystroke & 0xFF);
    if (character == 0) held = {true, static_cast<uint8_t>(keystroke >> 8)};
    return character;
}

// ---------------------------------------------------------------------------
// The teletype. The window is the screen's size as the console measured it at
// its start; positions are counted from 0.
//
// A Screen is any type with
//   uint16_t Read(uint8_t column, uint8_t row);   // attribute high, character low
//   void Write(uint8_t column, uint8_t row, uint16_t cell);
//   void Scrolled();                              // the window moved up one row
// ---------------------------------------------------------------------------

struct ConsoleWindow {
    uint8_t columns;
    uint8_t rows;
};

struct CursorPosition {
    uint8_t column;
    uint8_t row;
};

inline uint16_t CellOf(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

// Rows first_row up to (not including) end_row become blanks in `attribute`.
// Never inlined: the clear and the scroll share one copy.
template <typename Screen>
__attribute__((noinline)) inline void FillWindowRows(Screen& screen, const ConsoleWindow& window, uint8_t first_row,
                                                     uint8_t end_row, uint8_t attribute) {
    for (uint8_t row = first_row; row < end_row; ++row)
        for (uint8_t column = 0; column < window.columns; ++column) screen.Write(column, row, CellOf(' ', attribute));
}

// Every row moves up by one; the last row becomes blanks in `attribute`.
template <typename Screen>
__attribute__((noinline)) inline void ScrollWindowUp(Screen& screen, const ConsoleWindow& window, uint8_t attribute) {
    for (uint8_t row = 1; row < window.rows; ++row)
        for (uint8_t column = 0; column < window.columns; ++column)
            screen.Write(column, static_cast<uint8_t>(row - 1), screen.Read(column, row));
    FillWindowRows(screen, window, static_cast<uint8_t>(window.rows - 1), window.rows, attribute);
    screen.Scrolled();
}

// CR, LF, BS and BEL act as on the PC's console; every other byte is a glyph
// in `attribute`. Writing the window's last column wraps to the next row; a
// line feed on the last row scrolls instead of moving down.
template <typename Screen>
inline void TeletypeText(Screen& screen, const ConsoleWindow& window, CursorPosition& at, const char* chars,
                         uint8_t length, uint8_t attribute) {
    for (uint8_t i = 0; i < length; ++i) {
        const uint8_t character = static_cast<uint8_t>(chars[i]);
        bool line_feed = false;
        if (character == '\r') {
            at.column = 0;
        } else if (character == '\n') {
            line_feed = true;
        } else if (character == '\b') {
            if (at.column > 0) --at.column;
        } else if (character != 0x07) {
            screen.Write(at.column, at.row, CellOf(character, attribute));
            if (++at.column >= window.columns) {
                at.column = 0;
                line_feed = true;
            }
        }
        if (!line_feed) continue;
        if (at.row + 1 < window.rows)
            ++at.row;
        else
            ScrollWindowUp(screen, window, attribute);
    }
}

// ---------------------------------------------------------------------------
// The break test after every write, after the key wait and when the output is
// closed. A Console is any type with
//   bool TakeBreakFlag();                   // true when it was set; clears it
//   void DiscardTypeAhead();                // empties the keyboard buffer
//   void Write(const char* chars, uint8_t length);   // through the teletype
//   [[noreturn]] void End(uint16_t code);   // EndProgram
// ---------------------------------------------------------------------------

// A break found set: the keys typed ahead go (a held scan code with them),
// "^C" and a line end stand at the cursor in the current colour, and the
// program ends with 255. Nothing else is put back; EndProgram's own close
// finds the flag clear.
template <typename Console>
inline void ActOnBreakFlag(Console& console, HeldScanCode& held) {
    if (!console.TakeBreakFlag()) return;
    console.DiscardTypeAhead();
    held.held = false;
    console.Write("^C\r\n", 4);
    console.End(255);
}
