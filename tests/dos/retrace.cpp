// RETRACE N: calls the DOS platform's own WaitForRetrace N times (decimal)
// back to back; RECORD before and after times them. On a display with a
// retrace that is N frames of 70.086 Hz: a wait that returned within the
// retrace it was called in would let every call after the first return at
// once. Without a retrace signal the first call runs into its bound and the
// rest follow the frame clock. Exit code 1 if N is no number.
#include "console/platform.h"
#include "helper.h"

uint8_t HelperMain() {
    char word[8];
    helper::FirstWord(word, sizeof word);
    uint16_t calls = 0;
    for (const char* c = word; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return 1;
        calls = static_cast<uint16_t>(calls * 10 + (*c - '0'));
    }
    if (calls == 0) return 1;
    for (uint16_t i = 0; i < calls; ++i) WaitForRetrace();
    return 0;
}
