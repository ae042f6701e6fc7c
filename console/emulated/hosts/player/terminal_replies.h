// What the terminal answered to the start-up queries, and where the screen
// as found puts the machine's cursor: plain state, no I/O.
#pragma once

#include <stdint.h>

#include "console/emulated/ansi/key_decoder.h"
#include "console/emulated/hosts/player/found_palette.h"

namespace terminal {

struct TerminalReplies {
    bool attributes_asked;
    bool attributes_answered;
    bool attributes_given_up;  // no answer for so long that none will come
    bool cursor_reported;
    uint16_t cursor_row;  // as reported, from 1
    uint16_t cursor_column;
    bool synchronized_output;
    bool answered_any;        // any reply at all: the terminal answers queries
    uint32_t status_reports;  // answers to status requests so far
    // The cursor report asked for at the end, after everything else: its
    // answer comes after every other reply still on its way.
    bool last_report_outstanding;
    ReplyExpectations expected;
    bool query_window_over;  // the start-up wait is over
    uint16_t columns;        // the terminal's size, where known: reports are clamped to it
    uint16_t rows;
};

void ClearReplies(TerminalReplies& replies);

// Takes one reply the decoder made out. Palette answers count only within
// the query window, before anything has been dimmed.
void TakeReply(TerminalReplies& replies, FoundPalette& palette, const InputEvent& event);

// The machine's cursor for the terminal's: clamped into the 80x25 screen,
// and how many terminal rows above the machine's first row there are (found
// below the machine's 25 rows, the cursor takes the machine's last row, and
// the machine's rows move down to meet it).
struct FoundCursor {
    uint8_t column;  // from 0
    uint8_t row;
    int row_offset;
};
FoundCursor PlaceFoundCursor(uint16_t reported_row, uint16_t reported_column);

}  // namespace terminal
