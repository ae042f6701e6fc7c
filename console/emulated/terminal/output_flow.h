// Output to a terminal over a line of any speed: writes that never block,
// what the line could not take carried into the next write, and the
// terminal's status reports counted end to end, so that a host knows when
// the viewer has caught up. No terminal state beyond that: any host that
// writes frames to a descriptor can use it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace terminal {

// Device status report: every terminal that answers queries answers it
// with CSI 0 n, after everything sent before it has been taken in.
constexpr char kStatusRequest[] = "\x1b[5n";

struct OutputFlow {
    int fd = -1;
    std::string queued;        // accepted, not yet written
    size_t queued_start = 0;   // bytes at the front of `queued` already written
    bool asks_status = false;  // a status request follows every frame
    uint32_t status_requested = 0;
    uint32_t status_answered = 0;
    int error = 0;  // the first write error; nothing is written after one
    uint64_t bytes_written = 0;
};

// `fd` must be non-blocking. `asks_status`: the terminal answers queries.
void StartOutputFlow(OutputFlow& flow, int fd, bool asks_status);

// Appends bytes to what is to be written.
void QueueOutput(OutputFlow& flow, const std::string& bytes);

// Appends a frame and, where the terminal answers, a status request.
void QueueFrame(OutputFlow& flow, const std::string& frame);

// Writes as much of what is queued as the descriptor takes now, without
// waiting. Returns the error that stopped it, or 0.
int PushOutput(OutputFlow& flow);

bool OutputPending(const OutputFlow& flow);

// A status report came back.
void TakeStatusReport(OutputFlow& flow);
uint32_t StatusUnanswered(const OutputFlow& flow);

// Whether a new frame may be drawn: the last one is written out and at most
// one status report is unanswered, so the viewer is at most a frame behind.
bool ReadyForFrame(const OutputFlow& flow);

// Writes, waiting as needed, until nothing is queued; returns 0, the write
// error, ETIMEDOUT at `deadline_ns` on the monotonic clock (0: none), or
// EINTR when a signal came.
int DrainOutput(OutputFlow& flow, uint64_t deadline_ns);

}  // namespace terminal
