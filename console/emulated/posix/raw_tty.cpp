// Raw mode and its undoing.
#include "console/emulated/posix/raw_tty.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace posix {
namespace {

// Interrupted by SIGTTOU (moved to the background meanwhile), a retry would
// only raise it again.
void SetSettings(int fd, int when, const termios& settings) {
    while (tcsetattr(fd, when, &settings) != 0 && errno == EINTR && InForeground(fd)) {
    }
}

}  // namespace

bool InForeground(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    return foreground <= 0 || foreground == getpgrp();
}

termios RawSettings(const termios& found, bool quit_key_read) {
    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // ISIG stays on for the quit key where it is a signal (Ctrl-Break); Ctrl-C and
    // Ctrl-Z are keys like any other, as on the PC.
    raw.c_lflag |= ISIG;
    // The kernel's flush on the quit key could cut a frame mid-escape on a
    // serial line or the console; the break throws the type-ahead away itself.
    raw.c_lflag |= NOFLSH;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (quit_key_read) raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void EnterRawMode(int fd, const termios& found, bool quit_key_read) {
    SetSettings(fd, TCSADRAIN, RawSettings(found, quit_key_read));
}

bool StillRaw(int fd, const termios& raw) {
    termios now;
    if (tcgetattr(fd, &now) != 0) return true;  // nothing to put right
    return now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag && now.c_lflag == raw.c_lflag &&
           memcmp(now.c_cc, raw.c_cc, sizeof raw.c_cc) == 0;
}

void LeaveRawMode(int fd, const termios& found, int when) { SetSettings(fd, when, found); }

}  // namespace posix
