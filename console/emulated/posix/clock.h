// Time as the hosts keep it: instants on the monotonic clock and durations
// whose unit is in their type, so nothing is converted between ns, us and ms
// by hand. The clock is steady_clock, which reads CLOCK_MONOTONIC: the same
// instants a benchmark reads with clock_gettime.
#pragma once

#include <stdint.h>
#include <time.h>

#include <chrono>

namespace posix {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// A deadline that never comes: a wait without one.
constexpr Instant kNoDeadline = Instant::max();

inline Instant Now() { return Clock::now(); }

// Whole units in a span, as the machine's clock and the figures count.
inline uint64_t NanosecondsIn(Duration span) { return static_cast<uint64_t>(span.count()); }
inline uint64_t MicrosecondsIn(Duration span) {
    return static_cast<uint64_t>(std::chrono::duration_cast<microseconds>(span).count());
}

// Nanoseconds since the clock's own epoch, as the figures record instants.
inline uint64_t MonotonicNs(Instant at) { return NanosecondsIn(at.time_since_epoch()); }

// A poll's time-out to `deadline`: whole milliseconds, rounded up so the
// poll never wakes just before it; 0 once it has passed, -1 for none.
int MillisecondsUntil(Instant deadline);

// The forms ppoll and clock_nanosleep take: a span, and an absolute time on
// CLOCK_MONOTONIC.
timespec TimespecOf(Duration span);
timespec TimespecOf(Instant at);

}  // namespace posix
