// The run time's own state on the emulated PC: what the console services and
// the system services keep between calls, beside the machine they drive.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/runtime/console_rules.h"
#include "console/runtime/end_program.h"

namespace emu {

struct RunTime {
    // Console services.
    uint8_t text_attribute;
    ConsoleWindow window;  // measured once at start, kept through mode sets
    HeldScanCode held_scan_code;
    volatile bool break_flag;  // set only by the Ctrl-Break handler
    uint16_t io_result;
    uint32_t console_writes;  // WriteText and WriteLine calls so far

    // Failure injection: console write number `failing_write` (from 1) sets
    // the I/O result `failing_io_result` instead of writing.
    uint32_t failing_write;
    uint16_t failing_io_result;

    // System services: the command tail and the program's path, owned by the host.
    const uint8_t* command_tail;
    size_t command_tail_length;
    const char* program_path;
    // A run-time error's location, set before EndProgram is entered for it.
    RunTimeError error;
};

extern RunTime g_run_time;

// Clears the run time's state; the host then sets the command tail, the path
// and any failure to inject.
void ResetRunTime();

// The command tail (as DOS has it: the arguments after the program's name,
// joined by single blanks) and the program's path, both owned by the host
// and kept for the whole run.
void SetCommandLine(const char* tail, size_t tail_length, const char* program_path);

// The keyboard interrupt's side: a keystroke arrives (scan code high,
// character low; an extended key has character 0).
void DeliverKeystroke(uint16_t keystroke);

// Ctrl-Break: the BIOS stores an empty keystroke and calls interrupt 1Bh,
// which, while the console has it hooked, sets the break flag.
void RaiseCtrlBreak();

// The console's break test: when the flag is set, the type-ahead goes, "^C"
// and a line end are written at the cursor, and the program ends with 255.
void ActOnBreak();

}  // namespace emu
