// The frame sleep: clock_nanosleep with nothing to watch, ppoll with.
#include "console/emulated/line/line_wait.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

namespace line {

Woke SleepOnLine(int fd, short events, posix::Instant wake, posix::Instant deadline, short& revents) {
    revents = 0;
    if (events == 0) {
        const timespec at = posix::TimespecOf(wake);
        return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR ? Woke::kSignal : Woke::kTimedOut;
    }
    const posix::Instant now = posix::Now();
    if (now >= deadline) return Woke::kPastDeadline;
    const timespec timeout = posix::TimespecOf(wake > now ? wake - now : posix::Duration::zero());
    pollfd line{fd, events, 0};
    const int ready = ppoll(&line, 1, &timeout, nullptr);
    if (ready < 0) return Woke::kSignal;
    revents = line.revents;
    return ready == 0 ? Woke::kTimedOut : Woke::kReady;
}

}  // namespace line
