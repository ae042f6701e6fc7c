// The terminal device: raw mode and its undoing, its size, bounded writes.
#include "console/emulated/hosts/player/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "console/emulated/hosts/player/signals.h"
#include "console/emulated/machine/machine.h"

namespace terminal {
namespace {

// After a break, how long one write may wait for a terminal that takes
// nothing before the terminal is taken as gone: the break must end the
// program even when the terminal has stopped reading.
constexpr uint64_t kBreakWriteTimeoutNs = 1000000000;

[[noreturn]] void NoTerminal(const char* what) {
    fprintf(stderr, "mireway: no terminal to play on (%s: %s)\n", what, strerror(errno));
    exit(1);
}

void EnterRawMode(const Tty& tty) {
    termios raw = tty.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // ISIG stays on for the quit key, which becomes Ctrl-Break; Ctrl-C and
    // Ctrl-Z are keys like any other, as on the PC.
    raw.c_lflag |= ISIG;
    // The kernel's flush on the quit key could cut a frame mid-escape on a
    // serial line or the console; the break throws the type-ahead away itself.
    raw.c_lflag |= NOFLSH;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start are type-ahead.
    // Interrupted by SIGTTOU (moved to the background meanwhile), a retry
    // would only raise it again.
    while (tcsetattr(tty.fd, TCSADRAIN, &raw) != 0 && errno == EINTR && InForeground(tty)) {
    }
}

// TCSANOW: the kernel has processed every byte written already, and
// waiting for a slow line (or one that stopped) to transmit them would
// only hold the program.
void PutSettingsBack(const Tty& tty) {
    while (tcsetattr(tty.fd, TCSANOW, &tty.saved) != 0 && errno == EINTR && InForeground(tty)) {
    }
}

}  // namespace

uint64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

int MillisecondsUntil(uint64_t deadline_ns) {
    const uint64_t now_ns = MonotonicNs();
    return now_ns >= deadline_ns ? 0 : static_cast<int>((deadline_ns - now_ns) / 1000000 + 1);
}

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

// A terminal that tells no foreground group (it has none, or the call
// fails) is taken as the program's: the process could never be brought to
// a foreground that does not exist.
bool InForeground(const Tty& tty) {
    const pid_t foreground = tcgetpgrp(tty.fd);
    return foreground <= 0 || foreground == getpgrp();
}

// SIGSTOP, which stops the process even where the kernel would drop a
// SIGTTOU's stop (a process group that no shell controls).
bool StopUntilForeground(const Tty& tty) {
    while (!InForeground(tty)) {
        if (BreakEverSignalled() || g_fatal_signal) return false;
        StopAsAsked();
    }
    return true;
}

void TakeTty(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || !StopUntilForeground(tty)) return;
    EnterRawMode(tty);
    tty.lent = false;
}

void LendTty(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || tty.lent) return;
    if (InForeground(tty)) PutSettingsBack(tty);
    tty.lent = true;
}

void CloseTty(Tty& tty) {
    if (tty.fd < 0) return;
    if (tty.saved_valid && !tty.lent && InForeground(tty)) PutSettingsBack(tty);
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
    uint64_t give_up_ns = 0;
    while (length > 0) {
        if (give_up_ns == 0 && BreakEverSignalled()) {
            give_up_ns = MonotonicNs() + kBreakWriteTimeoutNs;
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
        if (give_up_ns != 0) {
            const int remaining_ms = MillisecondsUntil(give_up_ns);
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

std::string OwnPath(const char* argv0) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) return std::string(path, static_cast<size_t>(length));
    return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace terminal
