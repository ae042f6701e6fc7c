// The frame sleep on a line: to an absolute instant, keeping the line's
// descriptor watched while output or an answer is owed.
#pragma once

#include <stdint.h>

#include "console/emulated/posix/clock.h"

namespace line {

enum class Woke : uint8_t {
    kTimedOut,      // `wake` came
    kReady,         // the descriptor is ready for some of the events
    kSignal,        // a signal came: the caller takes what it tells
    kPastDeadline,  // with events, `deadline` had passed already
};

// Sleeps until `wake` on the monotonic clock. With no events, in one
// clock_nanosleep to the absolute instant, which adds no drift and costs one
// call a frame; with events, in a ppoll on `fd` for them (`revents` what came),
// returning at once once `deadline` has passed.
Woke SleepOnLine(int fd, short events, posix::Instant wake, posix::Instant deadline, short& revents);

}  // namespace line
