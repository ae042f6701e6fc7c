// Whole writes, bounded after a break.
#include "console/emulated/posix/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/clock.h"
#include "console/emulated/posix/timeouts.h"

namespace posix {

// A partial write is carried on from where it stopped, so no escape
// sequence is ever left half-written. Once a break has been signalled the
// wait is bounded instead, and the terminal, no longer blocking, cannot hold
// a write past it; a half-written frame then no longer matters, as nothing
// more is drawn.
int WriteAll(int fd, const char* bytes, size_t length, bool own_descriptor) {
    Instant give_up = kNoDeadline;
    while (length > 0) {
        if (give_up == kNoDeadline && BreakEverSignalled()) {
            give_up = Now() + kBreakWriteTimeout;
            if (own_descriptor) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        const ssize_t written = write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        const bool blocked = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!blocked && !(written < 0 && errno == EINTR)) return written < 0 ? errno : EIO;
        if (give_up != kNoDeadline) {
            const int remaining_ms = MillisecondsUntil(give_up);
            if (remaining_ms == 0) return ETIMEDOUT;
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, remaining_ms);
        } else if (blocked) {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, -1);
        }
    }
    return 0;
}

}  // namespace posix
