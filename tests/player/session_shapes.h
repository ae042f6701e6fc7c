// The process shapes a player may find itself in, for the pty harness: a
// login-like session leader that stays alive and runs the player in a
// process group of its own, a sandbox that refuses input injection, and
// what the kernel tells of a process from outside.
#pragma once

#include <stdint.h>
#include <sys/types.h>

namespace pty {

// In the child before exec: ioctl(TIOCSTI) fails with EPERM from here on,
// whatever dev.tty.legacy_tiocsti allows, as a sandbox's seccomp filter
// makes it. False if the kernel took no filter.
bool RefuseInputInjection();

// In the pty's child, once it is the session leader with the terminal as
// its controlling terminal: forks `run_player` into a process group of its
// own, gives that group the foreground and reports the player's pid on
// `report`; then a second group (the leader's own, through a helper)
// moves the foreground on the commands read from `commands` ('b': to the
// leader's group, 'f': to the player's). Ends once the player has ended,
// with its exit code, or of the signal it died of.
[[noreturn]] void LeadSession(int slave, int commands, int report, void (*run_player)(void*), void* context);

// The player's CPU time so far (user and system), from /proc; -1 if the
// process is gone.
int64_t CpuTimeMs(pid_t pid);
// The process's state letter as /proc tells it ('R', 'S', 'T', ...); 0 if
// it is gone.
char ProcessState(pid_t pid);

}  // namespace pty
