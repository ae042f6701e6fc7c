// The signals that stand for Ctrl-Break and a resize: handlers that only set
// flags, installed at start and put back at the end.
#pragma once

#include <signal.h>

namespace terminal {

// Set by the handlers; cleared by whoever takes what they tell.
extern volatile sig_atomic_t g_break_signalled;
extern volatile sig_atomic_t g_resized;

// The quit key's signal, SIGINT, SIGTERM and SIGHUP are breaks; SIGWINCH a
// resize. A signal that was ignored when the program started stays ignored.
void InstallSignalHandlers();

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
