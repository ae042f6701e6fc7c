/*
 * Builds the run-time error line digit by digit into a fixed buffer, with no terminating zero.
 */
#include "console/runtime/error_report.h"

namespace {

void PutHex4(char* out, uint16_t value) {
    const char digits[] = "0123456789ABCDEF";
    // Fills from the right, lowest four bits first: 0x1A2F puts F in place 3 and 1 in place 0.
    for (int i = 3; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value = static_cast<uint16_t>(value >> 4);
    }
}

}  // namespace

void FormatRuntimeErrorReport(uint8_t code, uint16_t segment, uint16_t offset,
                              char (&report)[kRuntimeErrorReportLength]) {
    const char prefix[] = "Runtime error ";
    uint8_t at = 0;
    for (uint8_t i = 0; prefix[i] != 0; ++i) report[at++] = prefix[i];
    report[at++] = static_cast<char>('0' + code / 100);
    // For 217, 217 / 10 is 21 and 21 % 10 gives the middle 1.
    report[at++] = static_cast<char>('0' + code / 10 % 10);
    report[at++] = static_cast<char>('0' + code % 10);
    report[at++] = ' ';
    report[at++] = 'a';
    report[at++] = 't';
    report[at++] = ' ';
    PutHex4(report + at, segment);
    at += 4;
    report[at++] = ':';
    PutHex4(report + at, offset);
    at += 4;
    report[at++] = '.';
    report[at++] = '\r';
    report[at++] = '\n';
}
