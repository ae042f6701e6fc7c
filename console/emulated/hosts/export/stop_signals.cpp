/*
 * The handler only notes a stop signal's number; ordinary code reads it through StopSignal and
 * ends the process later with EndBySignal.
 */
#include "console/emulated/hosts/export/stop_signals.h"

#include <stdlib.h>

namespace exporter {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int signal_number) {
    // The first signal stands: after SIGINT, a later SIGTERM still leaves SIGINT as the one
    // reported.
    if (g_stop_signal == 0) g_stop_signal = signal_number;
}

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kStopSignals) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const int signal_number : kStopSignals) {
        // A signal its parent ignored (nohup's SIGHUP, a background job's
        // SIGINT) stays ignored.
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return g_stop_signal; }

void HoldStopSignals(int how) {
    // A signal that arrives while blocked stays pending, so StopSignal shows it only after
    // SIG_UNBLOCK.
    const sigset_t set = StopSet();
    sigprocmask(how, &set, nullptr);
}

const char* StopSignalName(int signal_number) {
    switch (signal_number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void EndBySignal(int signal_number) {
    // The default action comes back before the unblocking, or a pending signal would just run the
    // handler again. Unblocking precedes raise, since a blocked signal would stay pending and
    // control would reach abort.
    signal(signal_number, SIG_DFL);
    const sigset_t set = StopSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    abort();  // not reached: the default action of every stop signal ends the process
}

}  // namespace exporter
