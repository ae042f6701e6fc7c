// Break and resize signals as flags, and the handlers found put back.
#include "console/emulated/terminal/signals.h"

#include <string.h>

namespace terminal {

// Handlers and SignalBreak only ever set these flags; sig_atomic_t keeps each store whole when a
// signal interrupts ordinary code.
volatile sig_atomic_t g_break_signalled = 0;
volatile sig_atomic_t g_resized = 0;

namespace {

// Never cleared here, so BreakEverSignalled stays true after a taker has reset g_break_signalled.
volatile sig_atomic_t g_break_ever = 0;

const int kBreakSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// Four break signals plus one slot for SIGWINCH make five.
constexpr int kHandledCount = sizeof kBreakSignals / sizeof kBreakSignals[0] + 1;

struct SavedAction {
    int signal_number;
    struct sigaction action;
    // True only once the new handler is in place; restoring skips the other entries, whose action
    // may never have been filled.
    bool replaced;
};
SavedAction g_saved[kHandledCount];

void OnBreakSignal(int) {
    g_break_signalled = 1;
    g_break_ever = 1;
}
void OnResizeSignal(int) { g_resized = 1; }

void Replace(SavedAction& saved, int signal_number, void (*handler)(int), bool unless_ignored) {
    saved.signal_number = signal_number;
    saved.replaced = false;
    if (sigaction(signal_number, nullptr, &saved.action) != 0) return;
    // The action was only queried so far, so returning here leaves the signal untouched.
    if (unless_ignored && saved.action.sa_handler == SIG_IGN) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    // Holds back the other handled signals while one handler runs, so the handlers never interrupt
    // each other.
    action.sa_mask = HandledSignals();
    action.sa_flags = 0;  // no SA_RESTART: waits must wake to see the flag
    action.sa_handler = handler;
    saved.replaced = sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kBreakSignals) sigaddset(&set, signal_number);
    sigaddset(&set, SIGWINCH);
    return set;
}

void InstallSignalHandlers() {
    int i = 0;
    for (int signal_number : kBreakSignals) Replace(g_saved[i++], signal_number, OnBreakSignal, true);
    Replace(g_saved[i], SIGWINCH, OnResizeSignal, false);
}

void RestoreSignalHandlers() {
    const sigset_t handled = HandledSignals();
    // The mask stays in force on return, so later arrivals remain pending instead of reaching the
    // restored actions.
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    for (const SavedAction& saved : g_saved)
        if (saved.replaced) sigaction(saved.signal_number, &saved.action, nullptr);
}

void SignalBreak() {
    g_break_signalled = 1;
    g_break_ever = 1;
}

bool BreakEverSignalled() { return g_break_ever != 0; }

}  // namespace terminal
