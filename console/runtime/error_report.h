// The one line a run-time error leaves on standard output.
#pragma once

#include <stdint.h>

// "Runtime error NNN at SSSS:OOOO." and CR LF: the code in three decimal
// digits, the location in upper-case hex. The code is the exit code, so only
// its low 8 bits count.
constexpr uint8_t kRuntimeErrorReportLength = 33;
void FormatRuntimeErrorReport(uint8_t code, uint16_t segment, uint16_t offset,
                              char (&report)[kRuntimeErrorReportLength]);
