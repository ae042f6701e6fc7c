// The signals that stand for Ctrl-Break and a resize: handlers that only set
// flags, installed at start and put back at the end.
#pragma once

#include <signal.h>

namespace terminal {

// Set by the handlers; cleared by whoever takes what they tell.
extern volatile sig_atomic_t g_break_signalled;
extern volatile sig_atomic_t g_resized;
// A signal whose default action ends the process, caught so that the
// terminal is put back before the process dies of it; 0: none.
extern volatile sig_atomic_t g_fatal_signal;
// A stop from job control: SIGTSTP from outside (the suspend key is an
// ordinary key in raw mode), SIGTTIN or SIGTTOU (from outside, or from the
// kernel for a read or a settings change made in the background).
extern volatile sig_atomic_t g_stop_requested;
// SIGCONT: the program ran on after a stop, whoever stopped it.
extern volatile sig_atomic_t g_continued;

// The quit key's signal, SIGINT, SIGTERM and SIGHUP are breaks; SIGWINCH a
// resize; SIGTSTP, SIGTTIN and SIGTTOU stops; SIGUSR1, SIGALRM, SIGPIPE
// and the other signals that would end the process are caught to be
// re-raised. A signal that was ignored when the
// program started stays ignored.
void InstallSignalHandlers();

// The terminal has been put back: the process dies of the fatal signal, by
// its default action, so the exit status still tells the signal.
[[noreturn]] void DieOfFatalSignal();

// The terminal has been given back: the process stops, and returns here
// once continued. SIGSTOP, as SIGTSTP's own stop would be dropped for a
// process group that no shell controls.
void StopAsAsked();

// The handlers the program found, back in place, with the handled signals
// blocked so that none arrives between the two: for the very end.
void RestoreSignalHandlers();

// The handled signals, for masking them around a wait.
sigset_t HandledSignals();

// A break, as a hang-up that shows only as a lost terminal is one.
void SignalBreak();

// Whether any break has come since the start, taken or not.
bool BreakEverSignalled();

}  // namespace terminal
