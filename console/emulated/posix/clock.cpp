// The clock's conversions to what the system calls take.
#include "console/emulated/posix/clock.h"

namespace posix {

int MillisecondsUntil(Instant deadline) {
    if (deadline == kNoDeadline) return -1;
    const Instant now = Now();
    if (now >= deadline) return 0;
    // The cast drops the fraction, then 1 is added even to a whole count: 2.3 ms left gives 3, and
    // 0.4 ms gives 1, never 0.
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(deadline - now).count() + 1);
}

timespec TimespecOf(Duration span) {
    const auto whole = std::chrono::duration_cast<seconds>(span);
    // The remainder stays in nanoseconds: 1.5 s gives 1 and 500000000.
    return timespec{static_cast<time_t>(whole.count()), static_cast<long>((span - whole).count())};
}

timespec TimespecOf(Instant at) { return TimespecOf(at.time_since_epoch()); }

}  // namespace posix
