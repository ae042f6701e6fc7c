// Non-blocking frame output with a carried remainder and status-report counting.
#include "console/emulated/terminal/output_flow.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace terminal {
namespace {

uint64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

void StartOutputFlow(OutputFlow& flow, int fd, bool asks_status) {
    flow = OutputFlow{};
    flow.fd = fd;
    flow.asks_status = asks_status;
}

void QueueOutput(OutputFlow& flow, const std::string& bytes) {
    if (flow.error != 0) return;
    // What has been written is dropped before the string grows.
    if (flow.queued_start == flow.queued.size()) {
        flow.queued.clear();
        flow.queued_start = 0;
    }
    flow.queued += bytes;
}

void QueueFrame(OutputFlow& flow, const std::string& frame) {
    // An empty frame asks for no report, so idle frames leave the unanswered count alone.
    if (frame.empty() || flow.error != 0) return;
    QueueOutput(flow, frame);
    if (flow.asks_status) {
        flow.queued += kStatusRequest;
        // Counted when queued, not when written, so a frame is unanswered from the moment it is
        // accepted.
        ++flow.status_requested;
    }
}

int PushOutput(OutputFlow& flow) {
    while (flow.error == 0 && flow.queued_start < flow.queued.size()) {
        const ssize_t written =
            write(flow.fd, flow.queued.data() + flow.queued_start, flow.queued.size() - flow.queued_start);
        if (written > 0) {
            // A short write only moves the start: with 100 bytes queued and 60 taken, the next
            // write offers the 40 from offset 60.
            flow.queued_start += static_cast<size_t>(written);
            flow.bytes_written += static_cast<uint64_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // A write that takes nothing sets no errno; EIO stands for it, so the loop ends instead of
        // spinning.
        flow.error = written < 0 ? errno : EIO;
    }
    if (flow.queued_start == flow.queued.size()) {
        flow.queued.clear();
        flow.queued_start = 0;
    }
    return flow.error;
}

bool OutputPending(const OutputFlow& flow) { return flow.error == 0 && flow.queued_start < flow.queued.size(); }

void TakeStatusReport(OutputFlow& flow) {
    // A report beyond those requested is ignored: at 5 of 5, a sixth would wrap the unsigned
    // difference to 4294967295 and turn ReadyForFrame false.
    if (flow.status_answered < flow.status_requested) ++flow.status_answered;
}

uint32_t StatusUnanswered(const OutputFlow& flow) { return flow.status_requested - flow.status_answered; }

bool ReadyForFrame(const OutputFlow& flow) { return !OutputPending(flow) && StatusUnanswered(flow) <= 1; }

int DrainOutput(OutputFlow& flow, uint64_t deadline_ns) {
    for (;;) {
        if (PushOutput(flow) != 0) return flow.error;
        if (!OutputPending(flow)) return 0;
        int timeout_ms = -1;
        if (deadline_ns != 0) {
            const uint64_t now_ns = NowNs();
            if (now_ns >= deadline_ns) return ETIMEDOUT;
            // The division rounds down, so 1 is added: 2500000 ns left waits 3 ms, and less than 1
            // ms left still waits instead of spinning.
            timeout_ms = static_cast<int>((deadline_ns - now_ns) / 1000000 + 1);
        }
        pollfd writable{flow.fd, POLLOUT, 0};
        // A signal ends the wait with the rest still queued; a time-out goes round again, trying
        // one more write before the deadline is checked.
        if (poll(&writable, 1, timeout_ms) < 0 && errno == EINTR) return EINTR;
    }
}

}  // namespace terminal
