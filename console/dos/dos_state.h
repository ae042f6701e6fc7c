// What the DOS console and system services keep between calls. All of it is
// in .bss, which the start-up code clears, so every field starts at zero.
#pragma once

#include <stdint.h>

#include "console/runtime/console_rules.h"
#include "console/runtime/end_program.h"

namespace dos {

// Set to 1 only by the Ctrl-Break handler, cleared only by the main flow.
extern "C" volatile uint8_t g_break_flag;

struct ConsoleState {
    uint8_t text_attribute;
    ConsoleWindow window;  // measured once at start, kept through mode sets
    HeldScanCode held_scan_code;
    uint8_t keyboard_function_base;  // 00h, or 10h for the enhanced keyboard functions
};
extern ConsoleState g_console;

struct SystemState {
    // Non-zero only after a failed console write; screen writes never fail,
    // so on DOS this stays 0 unless a test build injects a failure.
    uint16_t io_result;
    RunTimeError error;
};
extern SystemState g_system;

// Interrupts 1Bh (BIOS Ctrl-Break) and 23h (DOS Ctrl-C), saved at start and
// put back on every way out.
void SaveBreakVectors();
void HookCtrlCVector();
void HookBreakVector();
void RestoreBreakVectors();

// The console's break test: a set flag ends the program with "^C" and 255.
void ActOnBreak();

}  // namespace dos
