// The one wait on a line for every host that talks to a terminal over one:
// input, output and signals in one ppoll with the signals held, every
// deadline of the wait in it, the output pushed, a sequence begun resolved
// once its time-out is up and the key time-out pressed. The key decoder
// stays the host's, so the line needs nothing of the ANSI library. What is the host's
// own (a telnet filter, a hang-up, job control, a resize, the replies it
// counts) it plugs in as plain functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/emulated/line/output_flow.h"
#include "console/emulated/line/wait_deadlines.h"
#include "console/emulated/posix/clock.h"

namespace line {

// What one call of the wait is for, as the host knows it: until when, for
// which of its purposes (the host's own enum, as a number), and when the
// key time-out presses a key (posix::kNoDeadline: never).
struct WaitCall {
    Instant deadline = posix::kNoDeadline;
    uint8_t purpose = 0;
    Instant key_timeout = posix::kNoDeadline;
};

// What one pass watches, planned by the host: its deadlines (the session
// adds the sequence's and the key time-out's), the events on each
// descriptor, and where a sequence begun counts its time-out from.
struct LinePass {
    WaitDeadlines deadlines;
    short input_events = 0;
    short output_events = 0;
    bool sequence_pending = false;  // set by the session before the plan
    Instant sequence_from = posix::kNoDeadline;
    bool reply_owed = false;
};

struct LineSession {
    int input_fd = -1;
    // -1: the output goes over the input's descriptor (a terminal).
    int output_fd = -1;
    bool input_socket = false;
    // Bytes a read takes: one where what follows a key must stay queued
    // for the shell, a block where everything is the host's to read.
    size_t read_bytes = 1;
    // Where the host sizes each read by what it is reading: the bytes the
    // next read takes (null: read_bytes).
    size_t (*read_size)() = nullptr;
    // Pushed before every pass as well as whenever the line takes more.
    bool push_every_pass = false;
    OutputFlow* flow = nullptr;

    // The host's key decoder: whether a sequence is begun, whether in a
    // reply's form (null: never taken as one), and, once its time-out is
    // up, what it was taken (true ends the wait).
    bool (*sequence_pending)() = nullptr;
    bool (*sequence_in_reply_form)() = nullptr;
    bool (*resolve_sequence)() = nullptr;

    // With signals held, the host takes what it may take so and says whether
    // one came that it takes with them let in (null: none such); then, let
    // in, taking them, true ends the wait.
    bool (*signals_came)() = nullptr;
    bool (*take_signals)() = nullptr;
    // With signals held, after the push: true ends the wait (null: only the
    // host's other functions end it).
    bool (*wait_over)(const WaitCall& call, Instant now) = nullptr;
    void (*plan)(const WaitCall& call, Instant now, LinePass& pass) = nullptr;
    // A push's result (0, or the error the write failed with).
    void (*take_write_result)(int error) = nullptr;
    // Bytes read; true ends the wait.
    bool (*take_bytes)(const uint8_t* bytes, size_t count) = nullptr;
    // The far end has hung up (input at its end, an error on the output).
    void (*hang_up)() = nullptr;
    // After each pass's poll: the wait timed out (`timed_out`), or the line
    // was ready; the host keeps what it owes going (null: nothing).
    void (*after_poll)(const LinePass& pass, bool timed_out) = nullptr;
    // The key time-out is up (null: the host sets none).
    void (*key_timed_out)() = nullptr;
};

// Waits on the session's line until the host says the wait is over.
void WaitOnLine(const LineSession& session, const WaitCall& call);

}  // namespace line
