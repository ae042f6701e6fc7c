// Output to a terminal or a caller over a line of any speed: writes that
// never block, what the line could not take carried into the next write,
// optionally paced to a line speed, and the far end's status reports
// counted end to end, so that a host knows when the viewer has caught up.
// Nothing of any host's own: the player's terminal and the door's caller
// are written through the same rules.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace line {

// Device status report: every terminal that answers queries answers it
// with CSI 0 n, after everything sent before it has been taken in.
constexpr char kStatusRequest[] = "\x1b[5n";

// How the descriptor is written without blocking.
enum class WriteCall : uint8_t {
    // write() on a descriptor the host has made non-blocking.
    kWrite,
    // send(MSG_DONTWAIT | MSG_NOSIGNAL) on a socket whose flags are left
    // alone: another process (a board) may share its open file
    // description, and a caller who hung up is an EPIPE, not a SIGPIPE.
    kSend,
};

struct OutputFlow {
    int fd = -1;
    WriteCall write_call = WriteCall::kWrite;
    uint64_t ns_per_byte = 0;     // the pace; 0: as fast as the line takes it
    uint64_t paced_until_ns = 0;  // when the bytes written so far have left the paced line
    std::string queued;           // accepted, not yet written
    size_t queued_start = 0;      // bytes at the front of `queued` already written
    bool asks_status = false;     // a status request follows every frame
    // Frames wait for the answers. Cleared while the far end has not
    // answered yet: the requests then go ahead of its first answer, and a
    // late one counts every frame since, the kernel's backlog included.
    bool awaits_status = true;
    uint32_t status_requested = 0;
    uint32_t status_answered = 0;
    size_t last_frame_bytes = 0;  // the latest frame, its request included
    int error = 0;                // the first write error; nothing is written after one
    uint64_t bytes_written = 0;
};

// `asks_status`: the far end answers status requests (it may be set later,
// once one is answered). `ns_per_byte`: the pace, 0 for none.
void StartOutputFlow(OutputFlow& flow, int fd, WriteCall write_call, bool asks_status, uint64_t ns_per_byte = 0);

// Appends bytes to what is to be written.
void QueueOutput(OutputFlow& flow, const char* bytes, size_t length);
inline void QueueOutput(OutputFlow& flow, const std::string& bytes) { QueueOutput(flow, bytes.data(), bytes.size()); }

// Appends a frame and, where the far end answers, a status request;
// returns the bytes queued (none for an empty frame or after an error).
size_t QueueFrame(OutputFlow& flow, const std::string& frame);

// Writes as much of what is queued as the descriptor and the pace take at
// `now_ns` (the monotonic clock), without waiting. Returns the error that
// stopped it, or 0.
int PushOutput(OutputFlow& flow, uint64_t now_ns);
// The same at the monotonic clock's present time.
int PushOutput(OutputFlow& flow);

// Bytes queued and not yet written; none once a write has failed.
size_t QueuedBytes(const OutputFlow& flow);
inline bool OutputPending(const OutputFlow& flow) { return QueuedBytes(flow) > 0; }

// With bytes queued: when the pace lets the next one go (now or later);
// without: 0.
uint64_t NextWriteNs(const OutputFlow& flow, uint64_t now_ns);

// A status report came back.
void TakeStatusReport(OutputFlow& flow);
uint32_t StatusUnanswered(const OutputFlow& flow);

// A frame may follow one still unanswered only when that one is at most
// this long: a viewer never waits for more than this beyond a frame's own
// bytes, while the small frames of a darkening in the palette keep a line
// with a long round trip busy.
constexpr size_t kOverlappedFrameBytes = 256;

// Whether a new frame may be drawn: the last one is written out, and every
// status report is answered or only a short last frame's is outstanding,
// so the viewer is at most a frame behind.
bool ReadyForFrame(const OutputFlow& flow);

// Writes, waiting as needed, until nothing is queued; returns 0, the write
// error, ETIMEDOUT at `deadline_ns` on the monotonic clock (0: none), or
// EINTR when a signal came.
int DrainOutput(OutputFlow& flow, uint64_t deadline_ns);

}  // namespace line
