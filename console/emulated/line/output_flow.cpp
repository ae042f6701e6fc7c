// Non-blocking, optionally paced output with a carried remainder and
// status-report counting.
#include "console/emulated/line/output_flow.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace line {
namespace {

// How far ahead of the line's pace a write may run: a few bytes go at
// once, as a UART's buffer takes them, so the pace costs no extra wake-ups.
constexpr uint64_t kPaceSlackNs = 5000000;

uint64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

ssize_t WriteNow(const OutputFlow& flow, const char* bytes, size_t length) {
    return flow.write_call == WriteCall::kSend ? send(flow.fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                               : write(flow.fd, bytes, length);
}

}  // namespace

void StartOutputFlow(OutputFlow& flow, int fd, WriteCall write_call, bool asks_status, uint64_t ns_per_byte) {
    flow = OutputFlow{};
    flow.fd = fd;
    flow.write_call = write_call;
    flow.asks_status = asks_status;
    flow.ns_per_byte = ns_per_byte;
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

int PushOutput(OutputFlow& flow, uint64_t now_ns) {
    while (flow.error == 0 && flow.queued_start < flow.queued.size()) {
        size_t length = flow.queued.size() - flow.queued_start;
        if (flow.ns_per_byte != 0) {
            // No credit for time the line stood idle: the pace starts again
            // from now.
            if (flow.paced_until_ns < now_ns) flow.paced_until_ns = now_ns;
            if (flow.paced_until_ns > now_ns + kPaceSlackNs) return 0;
            const uint64_t allowed = (now_ns + kPaceSlackNs - flow.paced_until_ns) / flow.ns_per_byte + 1;
            if (length > allowed) length = static_cast<size_t>(allowed);
        }
        const ssize_t written = WriteNow(flow, flow.queued.data() + flow.queued_start, length);
        if (written > 0) {
            flow.queued_start += static_cast<size_t>(written);
            flow.bytes_written += static_cast<uint64_t>(written);
            if (flow.ns_per_byte != 0) flow.paced_until_ns += static_cast<uint64_t>(written) * flow.ns_per_byte;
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

int PushOutput(OutputFlow& flow) { return PushOutput(flow, flow.ns_per_byte != 0 ? NowNs() : 0); }

size_t QueuedBytes(const OutputFlow& flow) { return flow.error != 0 ? 0 : flow.queued.size() - flow.queued_start; }

uint64_t NextWriteNs(const OutputFlow& flow, uint64_t now_ns) {
    if (!OutputPending(flow)) return 0;
    if (flow.ns_per_byte == 0 || flow.paced_until_ns <= now_ns + kPaceSlackNs) return now_ns;
    return flow.paced_until_ns - kPaceSlackNs;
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

int DrainOutput(OutputFlow& flow, uint64_t deadline_ns) {
    for (;;) {
        const uint64_t now_ns = NowNs();
        if (PushOutput(flow, now_ns) != 0) return flow.error;
        if (!OutputPending(flow)) return 0;
        if (deadline_ns != 0 && now_ns >= deadline_ns) return ETIMEDOUT;
        // Until the deadline, or the pace's next byte; meanwhile until the
        // line takes more.
        uint64_t wake_ns = deadline_ns;
        const uint64_t write_ns = NextWriteNs(flow, now_ns);
        const bool paced_later = write_ns > now_ns;
        if (paced_later && (wake_ns == 0 || write_ns < wake_ns)) wake_ns = write_ns;
        const int timeout_ms = wake_ns == 0 ? -1 : static_cast<int>((wake_ns - now_ns) / 1000000 + 1);
        pollfd writable{flow.fd, static_cast<short>(paced_later ? 0 : POLLOUT), 0};
        if (poll(&writable, 1, timeout_ms) < 0 && errno == EINTR) return EINTR;
    }
}

}  // namespace line
