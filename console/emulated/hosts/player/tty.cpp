// The terminal device: raw mode taken and lent, its size, bounded writes.
#include "console/emulated/hosts/player/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/emulated/machine/machine.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/clock.h"
#include "console/emulated/posix/raw_tty.h"
#include "console/emulated/posix/timeouts.h"

namespace terminal {
namespace {

[[noreturn]] void NoTerminal(const char* what) {
    fprintf(stderr, "mireway: no terminal to play on (%s: %s)\n", what, strerror(errno));
    exit(1);
}

}  // namespace

// The show goes to the controlling terminal itself, so redirected standard
// input and output take none of it. The settings are saved only once in the
// foreground: until then they are the shell's to change.
void OpenTty(Tty& tty) {
    tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty.fd < 0) NoTerminal("/dev/tty");
    StopUntilForeground(tty);
    if (tcgetattr(tty.fd, &tty.saved) != 0) NoTerminal("/dev/tty settings");
    tty.saved_valid = true;
}

// SIGSTOP, which stops the process even where the kernel would drop a
// SIGTTOU's stop (a process group that no shell controls).
bool StopUntilForeground(const Tty& tty) {
    while (!posix::InForeground(tty.fd)) {
        if (posix::BreakEverSignalled() || posix::g_fatal_signal) return false;
        posix::StopAsAsked();
    }
    return true;
}

void TakeTty(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || !StopUntilForeground(tty)) return;
    posix::EnterRawMode(tty.fd, tty.saved);
    tty.lent = false;
}

void LendTty(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || tty.lent) return;
    if (posix::InForeground(tty.fd)) posix::LeaveRawMode(tty.fd, tty.saved);
    tty.lent = true;
}

void CloseTty(Tty& tty) {
    if (tty.fd < 0) return;
    if (tty.saved_valid && !tty.lent && posix::InForeground(tty.fd)) posix::LeaveRawMode(tty.fd, tty.saved);
    close(tty.fd);
    tty.fd = -1;
}

void TtySize(const Tty& tty, uint16_t& columns, uint16_t& rows) {
    winsize size;
    memset(&size, 0, sizeof size);
    if (ioctl(tty.fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        columns = emu::kColumns;
        rows = emu::kRows;
        return;
    }
    columns = size.ws_col;
    rows = size.ws_row;
}

// A partial write is carried on from where it stopped, so no escape
// sequence is ever left half-written. Once a break has been signalled the
// wait is bounded instead, and the terminal, no longer blocking, cannot hold
// a write past it; a half-written frame then no longer matters, as nothing
// more is drawn.
int WriteAll(int fd, const char* bytes, size_t length, bool own_descriptor) {
    posix::Instant give_up = posix::kNoDeadline;
    while (length > 0) {
        if (give_up == posix::kNoDeadline && posix::BreakEverSignalled()) {
            give_up = posix::Now() + posix::kBreakWriteTimeout;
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
        if (give_up != posix::kNoDeadline) {
            const int remaining_ms = posix::MillisecondsUntil(give_up);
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

}  // namespace terminal
