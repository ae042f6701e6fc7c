// The signals a host takes: the ones that stand for Ctrl-Break, and, where
// the host asks for them, job control's stops and continues, the window's
// resizes and the signals that would end the process. Handlers only set
// flags; the host takes what they tell at its own time.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <termios.h>

#include "console/emulated/posix/clock.h"

namespace posix {

struct SignalDiscipline {
    // SIGTSTP, SIGTTIN and SIGTTOU are stops to take (the suspend key is an
    // ordinary key in raw mode), SIGCONT a continue and SIGWINCH a resize;
    // without, they keep their default actions.
    bool job_control;
    // SIGUSR1, SIGALRM, SIGPIPE and the other signals whose default action
    // ends the process are caught, to be re-raised once the terminal is put
    // back; without, SIGPIPE alone is ignored, so a write to a line gone is an
    // error, not the end.
    bool fatal_signals_caught;
    // The faults (SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP,
    // SIGSYS) put the terminal back as PrepareFaultRestore and
    // PrepareFaultFlagsRestore last said, then end the process of the
    // fault; without, they keep their default actions. Their handler runs
    // on a stack of its own, so that a stack overflow too puts the
    // terminal back; RestoreSignalHandlers puts the alternate stack found
    // back.
    bool faults_restore_terminal = false;
};

// Set by the handlers; cleared by whoever takes what they tell.
extern volatile sig_atomic_t g_break_signalled;
extern volatile sig_atomic_t g_resized;
// The fatal signal caught; 0: none.
extern volatile sig_atomic_t g_fatal_signal;
// A stop from job control: from outside, or from the kernel for a read or a
// settings change made in the background.
extern volatile sig_atomic_t g_stop_requested;
// SIGCONT: the program ran on after a stop, whoever stopped it.
extern volatile sig_atomic_t g_continued;

// The quit key's signal, SIGINT, SIGTERM and SIGHUP (how a board ends a
// door) are breaks, and the rest as `discipline` says. A signal that was
// ignored when the program started stays ignored.
void InstallSignalHandlers(const SignalDiscipline& discipline);

// The signals handled, for masking them around a wait.
sigset_t HandledSignals();

// The handled signals held off while a host looks at the flags and decides
// how long to wait, and let in only inside the wait (ppoll's own mask), so
// none that comes after the host looked slips past the wait.
struct HeldSignals {
    sigset_t unblocked;  // the mask before they were held
};
HeldSignals HoldSignals();
void LetSignalsIn(const HeldSignals& held);
// A wait without a time-out.
constexpr Duration kNoTimeout = Duration::max();
// Waits on `fds` until one is ready, `timeout` passes or a signal comes, the
// held signals let in during the wait and after it. Returns what ppoll does.
int PollLettingSignalsIn(pollfd* fds, nfds_t count, Duration timeout, const HeldSignals& held);

// Whether a break has come since it was last taken; taking it clears it.
bool TakeBreakSignal();

// A break, as a hang-up that shows only as a lost terminal is one.
void SignalBreak();

// Whether SIGHUP is taken as a break (it was not ignored from the start):
// then a terminal found gone (EIO) is that hang-up too, whichever of the
// two the program sees first.
bool HangUpIsBreak();

// Whether any break has come since the start, taken or not.
bool BreakEverSignalled();

// The terminal has been given back: the process stops, and returns here
// once continued. SIGSTOP, as SIGTSTP's own stop would be dropped for a
// process group that no shell controls.
void StopAsAsked();

// The terminal has been put back: the process dies of the fatal signal, by
// its default action, so the exit status still tells the signal.
[[noreturn]] void DieOfFatalSignal();

// What a fault writes to `fd` and the settings it puts back before the
// process dies of it. A fault may come anywhere, the heap's own code
// included, so its handler only writes these bytes and calls tcsetattr,
// both made ready here in advance; at most kFaultRestoreBytes are kept.
// Only from the terminal's foreground (InForeground) is either done. A full
// line is waited for until it has taken the bytes, kBreakWriteTimeout at
// most.
constexpr size_t kFaultRestoreBytes = 1024;
void PrepareFaultRestore(int fd, const termios& settings, const char* bytes, size_t length);
// The file status flags a fault puts back on `fd` (a descriptor shared
// with whoever started the program, made non-blocking for the show); -1:
// none. Apart from the terminal's restore, which ForgetFaultRestore ends.
void PrepareFaultFlagsRestore(int fd, int flags);
// Nothing for a fault to put back on the terminal: it is the shell's.
void ForgetFaultRestore();

// The handlers the program found, back in place, with the handled signals
// blocked so that none arrives between the two, and the alternate signal
// stack found: for the very end.
void RestoreSignalHandlers();

}  // namespace posix
