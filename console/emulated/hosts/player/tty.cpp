// The terminal device: raw mode taken and lent, its size.
#include "console/emulated/hosts/player/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

#include "console/emulated/machine/machine.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"

namespace terminal {
namespace {

[[noreturn]] void NoTerminal(const char* what) {
    fprintf(stderr, "mireway: no terminal to play on (%s: %s)\n", what, strerror(errno));
    exit(1);
}

// Held: a fault puts back what the way out would, as far as can be known
// in advance.
void ArmFaultRestore(const Tty& tty) {
    posix::PrepareFaultRestore(tty.fd, tty.saved, tty.fault_bytes.data(), tty.fault_bytes.size());
}

// The terminal's own device node (/dev/tty is the same node for every
// terminal): a pseudo-terminal's under /dev/pts, any other's as sysfs
// names it. Empty where none is found.
std::string DeviceNode(int fd) {
    unsigned int device = 0;
    if (ioctl(fd, TIOCGDEV, &device) != 0) return "";
    const unsigned int major_number = major(device);
    const unsigned int minor_number = minor(device);
    char path[64];
    // Linux numbers pseudo-terminal slaves from major 136 on, 256 a major.
    if (major_number >= 136 && major_number <= 143) {
        snprintf(path, sizeof path, "/dev/pts/%u", (major_number - 136) * 256 + minor_number);
        return path;
    }
    snprintf(path, sizeof path, "/sys/dev/char/%u:%u/uevent", major_number, minor_number);
    FILE* uevent = fopen(path, "r");
    if (uevent == nullptr) return "";
    std::string node;
    char line[128];
    while (fgets(line, sizeof line, uevent) != nullptr)
        if (strncmp(line, "DEVNAME=", 8) == 0) {
            node = std::string("/dev/") + (line + 8);
            node.erase(node.find_last_not_of('\n') + 1);
        }
    fclose(uevent);
    return node;
}

// One player per terminal: a second one started on the same terminal
// (`mireway | mireway`) waits for the first to end before it saves the
// settings, which the first has made raw. The lock is on the terminal's
// own node, held for as long as the process lives.
void WaitForOtherPlayers(int fd) {
    const std::string node = DeviceNode(fd);
    if (node.empty()) return;
    const int lock = open(node.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (lock < 0) return;
    struct stat opened;
    unsigned int device = 0;
    if (fstat(lock, &opened) != 0 || ioctl(fd, TIOCGDEV, &device) != 0 || opened.st_rdev != device) {
        close(lock);
        return;
    }
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
}

}  // namespace

// The show goes to the controlling terminal itself, so redirected standard
// input and output take none of it. The settings are saved only once in the
// foreground: until then they are the shell's to change.
void OpenTty(Tty& tty) {
    tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty.fd < 0) NoTerminal("/dev/tty");
    StopUntilForeground(tty);
    WaitForOtherPlayers(tty.fd);
    if (tcgetattr(tty.fd, &tty.saved) != 0) NoTerminal("/dev/tty settings");
    tty.saved_valid = true;
    struct sigaction quit;
    tty.quit_key_read = sigaction(SIGQUIT, nullptr, &quit) == 0 && quit.sa_handler == SIG_IGN;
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

// Taken again after a stop, the settings are read afresh: the user may
// have changed them at the shell meanwhile, and those are what the way out
// puts back.
void TakeTty(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || !StopUntilForeground(tty)) return;
    // (Lent from the background, the terminal is still in raw mode: the
    // settings found stand.)
    termios now;
    if (tty.lent && !posix::StillRaw(tty.fd, posix::RawSettings(tty.saved, tty.quit_key_read)) &&
        tcgetattr(tty.fd, &now) == 0)
        tty.saved = now;
    posix::EnterRawMode(tty.fd, tty.saved, tty.quit_key_read);
    tty.lent = false;
    ArmFaultRestore(tty);
}

void KeepRawMode(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || tty.lent || !posix::InForeground(tty.fd)) return;
    const termios raw = posix::RawSettings(tty.saved, tty.quit_key_read);
    if (!posix::StillRaw(tty.fd, raw)) tcsetattr(tty.fd, TCSANOW, &raw);
}

void SetFaultRestore(Tty& tty, std::string bytes) {
    tty.fault_bytes = std::move(bytes);
    if (tty.fd >= 0 && tty.saved_valid && !tty.lent) ArmFaultRestore(tty);
}

void LendTty(Tty& tty) {
    if (tty.fd < 0 || !tty.saved_valid || tty.lent) return;
    posix::ForgetFaultRestore();
    if (posix::InForeground(tty.fd)) posix::LeaveRawMode(tty.fd, tty.saved);
    tty.lent = true;
}

void CloseTty(Tty& tty) {
    if (tty.fd < 0) return;
    posix::ForgetFaultRestore();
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
