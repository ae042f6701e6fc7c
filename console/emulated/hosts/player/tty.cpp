// The terminal device: raw mode taken and lent, its size.
#include "console/emulated/hosts/player/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/emulated/machine/machine.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"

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

}  // namespace terminal
