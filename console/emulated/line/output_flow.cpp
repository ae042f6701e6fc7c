// Non-blocking, optionally paced output with a carried remainder and
// status-report counting.
#include "console/emulated/line/output_flow.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/emulated/line/lost_answers.h"

namespace line {
namespace {

using posix::kNoDeadline;
using posix::Now;

// How far ahead of the line's pace a write may run: a few bytes go at
// once, as a UART's buffer takes them, so the pace costs no extra wake-ups.
constexpr Duration kPaceSlack = posix::milliseconds(5);

// A host's own wait knows nothing of the queue, so it is given slices this
// long, and the drain ends soon after the last byte has gone.
constexpr Duration kHostWaitSlice = posix::milliseconds(20);

StatusRequestTiming& TimingOf(OutputFlow& flow, uint32_t request) {
    return flow.status_timing[request % kTimedStatusRequests];
}
const StatusRequestTiming& TimingOf(const OutputFlow& flow, uint32_t request) {
    return flow.status_timing[request % kTimedStatusRequests];
}

// How long request `request`'s answer may take before it is overdue.
Duration DueWaitFor(const OutputFlow& flow, uint32_t request) {
    Duration wait = 2 * flow.slowest_round_trip;
    if (request > 0) {
        const uint64_t bytes = TimingOf(flow, request).bytes_since_last;
        const Duration reading = 2 * static_cast<int64_t>(bytes) * flow.per_byte_read;
        if (reading > wait) wait = reading;
    }
    if (wait < kLeastAnswerDueWait) wait = kLeastAnswerDueWait;
    const Duration loss = LossWait(flow);
    return wait < loss ? wait : loss;
}

// The requests taken by the line have gone out at `now` (the zero
// instant: the clock not yet read).
void NoteRequestsWritten(OutputFlow& flow, Instant now) {
    if (flow.status_written == flow.status_requested) return;
    if (now == Instant{}) now = Now();
    while (flow.status_written < flow.status_requested) TimingOf(flow, ++flow.status_written).written_at = now;
}

ssize_t WriteNow(const OutputFlow& flow, const char* bytes, size_t length) {
    return flow.write_call == WriteCall::kSend ? send(flow.fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                               : write(flow.fd, bytes, length);
}

}  // namespace

void StartOutputFlow(OutputFlow& flow, int fd, WriteCall write_call, bool asks_status, Duration per_byte) {
    flow = OutputFlow{};
    flow.fd = fd;
    flow.write_call = write_call;
    flow.asks_status = asks_status;
    flow.per_byte = per_byte;
}

void QueueOutput(OutputFlow& flow, const char* bytes, size_t length) {
    if (flow.error != 0) return;
    // What has been written is dropped before the string grows.
    if (flow.queued_start == flow.queued.size()) {
        flow.queued.clear();
        flow.queued_start = 0;
    }
    flow.queued.append(bytes, length);
}

size_t QueueFrame(OutputFlow& flow, const std::string& frame, Instant now) {
    if (frame.empty() || flow.error != 0) return 0;
    QueueOutput(flow, frame);
    flow.last_frame_bytes = frame.size();
    if (!flow.asks_status) return frame.size();
    flow.queued += kStatusRequest;
    ++flow.status_requested;
    StatusRequestTiming& timing = TimingOf(flow, flow.status_requested);
    timing.queued_at = now == Instant{} ? Now() : now;
    timing.written_at = posix::kNoDeadline;
    const uint64_t bytes_through = flow.bytes_written + QueuedBytes(flow);
    timing.bytes_since_last = bytes_through - flow.bytes_at_last_request;
    flow.bytes_at_last_request = bytes_through;
    flow.last_frame_bytes += sizeof kStatusRequest - 1;
    return flow.last_frame_bytes;
}

int PushOutput(OutputFlow& flow, Instant now) {
    const bool paced = flow.per_byte != Duration::zero();
    while (flow.error == 0 && flow.queued_start < flow.queued.size()) {
        size_t length = flow.queued.size() - flow.queued_start;
        if (paced) {
            // No credit for time the line stood idle: the pace starts again
            // from now.
            if (flow.paced_until < now) flow.paced_until = now;
            if (flow.paced_until > now + kPaceSlack) return 0;
            const auto allowed = static_cast<uint64_t>((now + kPaceSlack - flow.paced_until) / flow.per_byte + 1);
            if (length > allowed) length = static_cast<size_t>(allowed);
        }
        const ssize_t written = WriteNow(flow, flow.queued.data() + flow.queued_start, length);
        if (written > 0) {
            flow.queued_start += static_cast<size_t>(written);
            flow.bytes_written += static_cast<uint64_t>(written);
            if (paced) flow.paced_until += written * flow.per_byte;
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        flow.error = written < 0 ? errno : EIO;
    }
    if (flow.queued_start == flow.queued.size()) {
        flow.queued.clear();
        flow.queued_start = 0;
        NoteRequestsWritten(flow, now);
    }
    return flow.error;
}

int PushOutput(OutputFlow& flow) { return PushOutput(flow, flow.per_byte != Duration::zero() ? Now() : Instant{}); }

size_t QueuedBytes(const OutputFlow& flow) { return flow.error != 0 ? 0 : flow.queued.size() - flow.queued_start; }

Instant NextWrite(const OutputFlow& flow, Instant now) {
    if (!OutputPending(flow)) return kNoDeadline;
    if (flow.per_byte == Duration::zero() || flow.paced_until <= now + kPaceSlack) return now;
    return flow.paced_until - kPaceSlack;
}

void TakeStatusReport(OutputFlow& flow) { TakeStatusReport(flow, Now()); }

void TakeStatusReport(OutputFlow& flow, Instant now) {
    if (flow.status_answered >= flow.status_requested) return;
    // With more than one owed, an answer later than the oldest's due time
    // may be a later request's, the oldest's lost: counted, it measures
    // nothing, or one lost answer would make every wait seconds long.
    const bool ambiguous =
        StatusUnanswered(flow) > 1 && flow.status_answered + 1 <= flow.status_written &&
        now > TimingOf(flow, flow.status_answered + 1).written_at + DueWaitFor(flow, flow.status_answered + 1);
    const uint32_t request = ++flow.status_answered;
    const bool was_unmatched = flow.answers_unmatched;
    // All owed answered: the next answer is the next request's again.
    if (StatusUnanswered(flow) == 0) flow.answers_unmatched = false;
    const Instant last_answer = flow.last_answer_at;
    flow.last_answer_at = now;
    // Only a request whose timing is still kept and which the line took.
    if (ambiguous || was_unmatched || flow.status_requested - request >= kTimedStatusRequests ||
        request > flow.status_written)
        return;
    const StatusRequestTiming& timing = TimingOf(flow, request);
    const Duration round_trip = now - timing.written_at;
    if (round_trip > flow.slowest_round_trip) flow.slowest_round_trip = round_trip;
    // The far end read what came with the request from when it was queued
    // or, if later, from when it had answered the one before: the slowest
    // such pace bounds how long the next frame takes to be read.
    if (timing.bytes_since_last == 0) return;
    const Instant reading_from = last_answer > timing.queued_at ? last_answer : timing.queued_at;
    const Duration per_byte = (now - reading_from) / static_cast<int64_t>(timing.bytes_since_last);
    if (per_byte > flow.per_byte_read) flow.per_byte_read = per_byte;
}

void CountStatusRequestSent(OutputFlow& flow, Instant written_at, size_t bytes) {
    const uint32_t request = ++flow.status_requested;
    flow.status_written = request;
    StatusRequestTiming& timing = TimingOf(flow, request);
    timing.queued_at = written_at;
    timing.written_at = written_at;
    timing.bytes_since_last = bytes;
}

void CountRoundTrip(OutputFlow& flow, Duration round_trip, size_t bytes) {
    if (round_trip > flow.slowest_round_trip) flow.slowest_round_trip = round_trip;
    if (bytes == 0) return;
    const Duration per_byte = round_trip / static_cast<int64_t>(bytes);
    if (per_byte > flow.per_byte_read) flow.per_byte_read = per_byte;
}

Duration LossWait(const OutputFlow& flow) {
    Duration wait = 2 * flow.slowest_round_trip;
    if (StatusUnanswered(flow) > 0) {
        const uint32_t oldest = flow.status_answered + 1;
        const Duration reading = 2 * static_cast<int64_t>(TimingOf(flow, oldest).bytes_since_last) * flow.per_byte_read;
        if (reading > wait) wait = reading;
    }
    return BoundedLossWait(wait);
}

Instant StatusLostAt(const OutputFlow& flow) {
    if (!flow.asks_status || !flow.awaits_status || StatusUnanswered(flow) == 0) return kNoDeadline;
    const uint32_t oldest = flow.status_answered + 1;
    if (oldest > flow.status_written || flow.status_requested - oldest >= kTimedStatusRequests) return kNoDeadline;
    return TimingOf(flow, oldest).written_at + LossWait(flow);
}

bool WriteOffLostStatus(OutputFlow& flow, Instant now) {
    if (now < StatusLostAt(flow)) return false;
    ++flow.status_answered;
    ++flow.status_lost;
    return true;
}

uint32_t StatusUnanswered(const OutputFlow& flow) { return flow.status_requested - flow.status_answered; }

Instant LatestRequestWrittenAt(const OutputFlow& flow) {
    return flow.status_written == 0 ? kNoDeadline : TimingOf(flow, flow.status_written).written_at;
}

bool ReadyForFrame(const OutputFlow& flow) {
    if (OutputPending(flow)) return false;
    if (!flow.awaits_status) return true;
    const uint32_t unanswered = StatusUnanswered(flow);
    return unanswered == 0 || (unanswered == 1 && flow.last_frame_bytes <= kOverlappedFrameBytes);
}

Duration AnswerDueWait(const OutputFlow& flow) { return DueWaitFor(flow, flow.status_requested); }

Instant AnswerDueAt(const OutputFlow& flow) {
    if (!flow.asks_status || !flow.awaits_status || StatusUnanswered(flow) == 0) return kNoDeadline;
    // Nothing measured yet: nothing tells a slow line from a lost answer.
    if (flow.slowest_round_trip == Duration::zero() && flow.per_byte_read == Duration::zero()) return kNoDeadline;
    if (flow.status_written < flow.status_requested) return kNoDeadline;
    return TimingOf(flow, flow.status_requested).written_at + AnswerDueWait(flow);
}

bool ReadyForFrame(OutputFlow& flow, Instant now) {
    if (ReadyForFrame(flow)) return true;
    if (OutputPending(flow) || now < AnswerDueAt(flow)) return false;
    flow.answers_unmatched = true;
    return true;
}

int DrainOutput(OutputFlow& flow, Instant deadline, Duration stall_timeout, DrainWait wait) {
    Instant last_progress = Now();
    size_t pending = QueuedBytes(flow);
    for (;;) {
        const Instant now = Now();
        if (PushOutput(flow, now) != 0) return flow.error;
        const size_t now_pending = QueuedBytes(flow);
        if (now_pending == 0) return 0;
        if (now >= deadline) return ETIMEDOUT;
        if (now_pending < pending) last_progress = now;
        pending = now_pending;
        if (stall_timeout != kNoStallTimeout && now - last_progress > stall_timeout) return ETIMEDOUT;
        if (wait != nullptr) {
            wait(deadline - now < kHostWaitSlice ? deadline : now + kHostWaitSlice);
            continue;
        }
        // Until the deadline, or the pace's next byte; meanwhile until the
        // line takes more.
        Instant wake = deadline;
        const Instant write = NextWrite(flow, now);
        const bool paced_later = write > now;
        if (paced_later && write < wake) wake = write;
        if (stall_timeout != kNoStallTimeout && last_progress + stall_timeout < wake)
            wake = last_progress + stall_timeout;
        pollfd writable{flow.fd, static_cast<short>(paced_later ? 0 : POLLOUT), 0};
        if (poll(&writable, 1, posix::MillisecondsUntil(wake)) < 0 && errno == EINTR) return EINTR;
    }
}

}  // namespace line
