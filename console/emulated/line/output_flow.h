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

#include "console/emulated/ansi/escapes.h"
#include "console/emulated/posix/clock.h"

namespace line {

using posix::Duration;
using posix::Instant;

// Device status report: every terminal that answers queries answers it
// with CSI 0 n, after everything sent before it has been taken in.
using terminal::kStatusRequest;

// How the descriptor is written without blocking.
enum class WriteCall : uint8_t {
    // write() on a descriptor the host has made non-blocking.
    kWrite,
    // send(MSG_DONTWAIT | MSG_NOSIGNAL) on a socket whose flags are left
    // alone: another process (a board) may share its open file
    // description, and a caller who hung up is an EPIPE, not a SIGPIPE.
    kSend,
};

// When a status request went out and what it followed: the far end's round
// trip and reading speed are measured from these, so that an answer that
// never comes can be told from a late one.
struct StatusRequestTiming {
    Instant queued_at{};
    Instant written_at{};           // the line took the request
    uint64_t bytes_since_last = 0;  // written between the request before it and this one
};
// Enough for every request a frame may send before the oldest is lost:
// frames wait at least kLeastAnswerDueWait for each answer, a loss at most
// about 34 times as long (lost_answers.h).
constexpr uint32_t kTimedStatusRequests = 64;

struct OutputFlow {
    int fd = -1;
    WriteCall write_call = WriteCall::kWrite;
    Duration per_byte{};       // the pace; zero: as fast as the line takes it
    Instant paced_until{};     // when the bytes written so far have left the paced line
    std::string queued;        // accepted, not yet written
    size_t queued_start = 0;   // bytes at the front of `queued` already written
    bool asks_status = false;  // a status request follows every frame
    // Frames wait for the answers. Cleared while the far end has not
    // answered yet: the requests then go ahead of its first answer, and a
    // late one counts every frame since, the kernel's backlog included.
    bool awaits_status = true;
    uint32_t status_requested = 0;
    uint32_t status_answered = 0;
    size_t last_frame_bytes = 0;  // the latest frame, its request included
    // Requests numbered from 1; request n's timing at n % kTimedStatusRequests.
    StatusRequestTiming status_timing[kTimedStatusRequests]{};
    uint32_t status_written = 0;  // requests the line has taken
    uint64_t bytes_at_last_request = 0;
    Instant last_answer_at{};
    Duration slowest_round_trip{};
    Duration per_byte_read{};  // the slowest the far end read a frame; zero: not yet known
    uint32_t status_lost = 0;  // requests written off as unanswered
    // A frame went without the answer before it: the answers counted from
    // then on may be any request's, and measure no round trip or pace.
    bool answers_unmatched = false;
    int error = 0;  // the first write error; nothing is written after one
    uint64_t bytes_written = 0;
};

// `asks_status`: the far end answers status requests (it may be set later,
// once one is answered). `per_byte`: the pace, zero for none.
void StartOutputFlow(OutputFlow& flow, int fd, WriteCall write_call, bool asks_status, Duration per_byte = {});

// Appends bytes to what is to be written.
void QueueOutput(OutputFlow& flow, const char* bytes, size_t length);
inline void QueueOutput(OutputFlow& flow, const std::string& bytes) { QueueOutput(flow, bytes.data(), bytes.size()); }

// Appends a frame and, where the far end answers, a status request, at
// `now` (or the clock's present time); returns the bytes queued (none for
// an empty frame or after an error).
size_t QueueFrame(OutputFlow& flow, const std::string& frame, Instant now = Instant{});

// Writes as much of what is queued as the descriptor and the pace take at
// `now`, without waiting. Returns the error that stopped it, or 0.
int PushOutput(OutputFlow& flow, Instant now);
// The same at the monotonic clock's present time.
int PushOutput(OutputFlow& flow);

// Bytes queued and not yet written; none once a write has failed.
size_t QueuedBytes(const OutputFlow& flow);
inline bool OutputPending(const OutputFlow& flow) { return QueuedBytes(flow) > 0; }

// With bytes queued: when the pace lets the next one go (`now` or later);
// without: never (posix::kNoDeadline).
Instant NextWrite(const OutputFlow& flow, Instant now);

// A status report came back, at `arrived` (or the clock's present time).
void TakeStatusReport(OutputFlow& flow, Instant arrived);
void TakeStatusReport(OutputFlow& flow);
uint32_t StatusUnanswered(const OutputFlow& flow);
// When the line took the latest status request; posix::kNoDeadline before
// it took any.
Instant LatestRequestWrittenAt(const OutputFlow& flow);

// A status request sent outside the flow (in a start-up batch of queries),
// `bytes` with it, written at `written_at`: it is request 1, the flow's
// first frame's is 2.
void CountStatusRequestSent(OutputFlow& flow, Instant written_at, size_t bytes);
// A round trip measured outside the flow (the start-up queries'), over
// `bytes` sent.
void CountRoundTrip(OutputFlow& flow, Duration round_trip, size_t bytes);

// How long the oldest unanswered request may go unanswered after the line
// took it before its answer is taken as lost: twice the slowest round trip
// measured, or twice what the far end takes to read what came with it at
// the slowest pace measured, held to the bounds of lost_answers.h.
Duration LossWait(const OutputFlow& flow);
// When the oldest unanswered request counts as lost; never while none is
// owed, frames do not wait for answers or the line still holds it.
Instant StatusLostAt(const OutputFlow& flow);
// Writes off the oldest unanswered request where its time is up, counting
// it answered (and lost); returns whether it did.
bool WriteOffLostStatus(OutputFlow& flow, Instant now);

// A frame may follow one still unanswered only when that one is at most
// this long: a viewer never waits for more than this beyond a frame's own
// bytes, while the small frames of a darkening in the palette keep a line
// with a long round trip busy.
constexpr size_t kOverlappedFrameBytes = 256;

// Whether a new frame may be drawn: the last one is written out, and every
// status report is answered or only a short last frame's is outstanding,
// so the viewer is at most a frame behind.
bool ReadyForFrame(const OutputFlow& flow);

// How long a frame waits for the latest frame's answer before it goes
// anyway: twice the slowest round trip, or twice what the far end takes to
// read that frame at its slowest measured pace, held to
// kLeastAnswerDueWait and the loss wait. An answer missing that long paces
// no frame: the line's own backpressure does, and the answer still counts
// lost only at its loss wait. So a far end that loses answers keeps its
// fades, and one that answers late is paced by its late answers.
Duration AnswerDueWait(const OutputFlow& flow);
// When a frame held for the latest answer goes without it; never while
// frames wait for no answer, none is owed or the line still holds it.
Instant AnswerDueAt(const OutputFlow& flow);
// ReadyForFrame, or the latest answer overdue at `now` with the line free
// (the answers unmatched from then on).
bool ReadyForFrame(OutputFlow& flow, Instant now);

// What the drain does while the line is busy. Without one it waits on the
// descriptor alone, and a signal ends the drain (EINTR). A host that must
// keep its input read meanwhile (a caller's keys, telnet, a hang-up) waits
// its own way, for at most until `until`, writing what the line takes.
using DrainWait = void (*)(Instant until);

// Writes, waiting as needed, until nothing is queued. Returns 0, the write
// error, or ETIMEDOUT at `deadline` or once the line has taken nothing for
// `stall_timeout`; without a wait of the host's, EINTR when a signal came.
constexpr Duration kNoStallTimeout = Duration::max();
int DrainOutput(OutputFlow& flow, Instant deadline, Duration stall_timeout = kNoStallTimeout, DrainWait wait = nullptr);

}  // namespace line
