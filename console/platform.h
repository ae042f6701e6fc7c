// The one contract between the board ad's core and the machine it runs on.
//
// presentation/, effects/ and identify/ call only what is declared here. Every
// platform (console/emulated with a virtual or a terminal host, console/dos)
// defines all of these as plain free functions; the build links exactly one of
// them, so the choice is made at link time and the core never dispatches.
//
// This header must stay freestanding: the same core files compile for a 16-bit
// DOS target with no hosted library at all.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A text as the run time handles it: at most 255 bytes of the PC character
// set, its length held apart from its characters.
struct Text {
    uint8_t length;
    char chars[255];
};

// ---------------------------------------------------------------------------
// Video hardware: the five operations that reach the display.
// ---------------------------------------------------------------------------

// Returns at the start of a vertical retrace; called during one, it lets that
// one pass first, so two calls never return within the same retrace.
void WaitForRetrace();

// The three 6-bit components the display uses for palette entry `index` now.
void ReadPaletteEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void WritePaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Video mode 3: blank cells in light grey on black, the default palette, the
// cursor at (1, 1) visible in the mode's default shape. Leaves TextAttribute.
void ResetTextMode();

// BIOS form: start value bits 0-4 first scan line, bit 5 = no cursor; end value
// bits 0-4 last scan line.
void SetCursorShape(uint8_t start_value, uint8_t end_value);

// ---------------------------------------------------------------------------
// Console services: one current TextAttribute, the display's own cursor.
// ---------------------------------------------------------------------------

void StartConsole();
void ClearScreen();
void MoveCursor(uint8_t column, uint8_t row);
void WriteText(const char* chars, uint8_t length);
void WriteLine(const char* chars, uint8_t length);
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);
void WaitMilliseconds(uint16_t delay_ms);
uint8_t WaitForKey();

// String literals carry their length into the call, so no script text is
// ever counted by hand. Inline, so a write's location is the caller's own.
template <size_t N>
inline void WriteText(const char (&text)[N]) {
    static_assert(N >= 1 && N - 1 <= 255, "a text holds at most 255 characters");
    WriteText(text, static_cast<uint8_t>(N - 1));
}
template <size_t N>
inline void WriteLine(const char (&text)[N]) {
    static_assert(N >= 1 && N - 1 <= 255, "a text holds at most 255 characters");
    WriteLine(text, static_cast<uint8_t>(N - 1));
}

// ---------------------------------------------------------------------------
// The run time's system services.
// ---------------------------------------------------------------------------

// Start-up step 1: every vector the run time and console take over is saved.
void StartSystemServices();

// Arguments split from the command tail; argument 0 is the program's path.
uint32_t ArgumentCount();
Text ArgumentText(uint32_t n);

// Ends the program with a run-time error when the last console write left a
// non-zero I/O result.
void CheckIoResult();

// The one way out: closes the console (its last break test), puts back every
// saved vector, writes the run-time error report for a run-time error only,
// and ends the process with the low 8 bits of `code`.
[[noreturn]] void EndProgram(uint16_t code);

// ---------------------------------------------------------------------------
// A console write and the I/O check that must follow it, as one call. Always
// inlined: CheckIoResult is then called from the caller's own code, so a
// run-time error's location is the script's, as if the two calls were
// written out there.
// ---------------------------------------------------------------------------

template <size_t N>
[[gnu::always_inline]] inline void WriteTextChecked(const char (&text)[N]) {
    WriteText(text);
    CheckIoResult();
}
template <size_t N>
[[gnu::always_inline]] inline void WriteLineChecked(const char (&text)[N]) {
    WriteLine(text);
    CheckIoResult();
}
[[gnu::always_inline]] inline void WriteLineChecked(const char* chars, uint8_t length) {
    WriteLine(chars, length);
    CheckIoResult();
}
