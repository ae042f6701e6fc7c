// EndProgram's order, which every platform follows: the close of the output
// with its break test, the vectors put back, the report of a run-time error,
// the exit.
#pragma once

#include <stdint.h>

#include "console/runtime/error_report.h"

// Where a run-time error was found, recorded by CheckIoResult before it
// enters EndProgram.
struct RunTimeError {
    bool pending;
    uint16_t segment;
    uint16_t offset;
};

// A System is any type with
//   void ClearBreakFlag();
//   void ActOnBreak();              // the console's break test
//   void RestoreVectors();          // every vector saved at start
//   void WriteStandardOutput(const char* bytes, uint8_t length);
//   [[noreturn]] void Exit(uint8_t exit_code);
//
// Closing the output is the console's last break test. A run-time error
// already on its way out keeps its own report and code. Only the code's low
// 8 bits reach the exit.
template <typename System>
[[noreturn]] inline void EndProgramInOrder(System& system, const RunTimeError& error, uint16_t code) {
    if (error.pending)
        system.ClearBreakFlag();
    else
        system.ActOnBreak();

    system.RestoreVectors();

    const uint8_t exit_code = static_cast<uint8_t>(code & 0xFF);
    if (error.pending) {
        char report[kRuntimeErrorReportLength];
        FormatRuntimeErrorReport(exit_code, error.segment, error.offset, report);
        system.WriteStandardOutput(report, sizeof report);
    }
    system.Exit(exit_code);
}
