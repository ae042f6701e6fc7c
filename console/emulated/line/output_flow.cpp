// Non-blocking, optionally paced output with a carried remainder and
// status-report counting.
#include "console/emulated/line/output_flow.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

size_t QueueFrame(OutputFlow& flow, const std::string& frame) {
    if (frame.empty() || flow.error != 0) return 0;
    QueueOutput(flow, frame);
    flow.last_frame_bytes = frame.size();
    if (!flow.asks_status) return frame.size();
    flow.queued += kStatusRequest;
    ++flow.status_requested;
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

void TakeStatusReport(OutputFlow& flow) {
    if (flow.status_answered < flow.status_requested) ++flow.status_answered;
}

uint32_t StatusUnanswered(const OutputFlow& flow) { return flow.status_requested - flow.status_answered; }

bool ReadyForFrame(const OutputFlow& flow) {
    if (OutputPending(flow)) return false;
    if (!flow.awaits_status) return true;
    const uint32_t unanswered = StatusUnanswered(flow);
    return unanswered == 0 || (unanswered == 1 && flow.last_frame_bytes <= kOverlappedFrameBytes);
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
