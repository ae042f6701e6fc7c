// Break, stop and resize signals as flags, and the handlers found put back.
#include "console/emulated/posix/break_signals.h"

#include <stdlib.h>
#include <string.h>

namespace posix {

volatile sig_atomic_t g_break_signalled = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_fatal_signal = 0;
volatile sig_atomic_t g_stop_requested = 0;
volatile sig_atomic_t g_continued = 0;

namespace {

volatile sig_atomic_t g_break_ever = 0;
SignalDiscipline g_discipline{};

const int kBreakSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// Job control's stops, each taken as the suspend key's would be.
const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// Those whose default action ends the process and that can come from
// outside: the program's own faults (SIGSEGV and the like) are left alone.
const int kFatalSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR};
constexpr int kBreakCount = sizeof kBreakSignals / sizeof kBreakSignals[0];
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kStopCount = sizeof kStopSignals / sizeof kStopSignals[0];
constexpr int kHandledCount = kBreakCount + kFatalCount + kStopCount + 2;

struct SavedAction {
    int signal_number;
    struct sigaction action;
    bool replaced;
};
SavedAction g_saved[kHandledCount];
int g_saved_count = 0;

void OnBreakSignal(int) { SignalBreak(); }
void OnResizeSignal(int) { g_resized = 1; }
void OnStopSignal(int) { g_stop_requested = 1; }
void OnContinueSignal(int) { g_continued = 1; }
void OnFatalSignal(int signal_number) {
    if (g_fatal_signal == 0) g_fatal_signal = signal_number;
}

void Replace(int signal_number, void (*handler)(int), bool unless_ignored) {
    SavedAction& saved = g_saved[g_saved_count++];
    saved.signal_number = signal_number;
    saved.replaced = false;
    if (sigaction(signal_number, nullptr, &saved.action) != 0) return;
    if (unless_ignored && saved.action.sa_handler == SIG_IGN) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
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
    if (g_discipline.fatal_signals_caught)
        for (int signal_number : kFatalSignals) sigaddset(&set, signal_number);
    if (g_discipline.job_control) {
        for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
        sigaddset(&set, SIGWINCH);
        sigaddset(&set, SIGCONT);
    }
    return set;
}

void InstallSignalHandlers(const SignalDiscipline& discipline) {
    g_discipline = discipline;
    g_saved_count = 0;
    for (int signal_number : kBreakSignals) Replace(signal_number, OnBreakSignal, true);
    if (discipline.fatal_signals_caught)
        for (int signal_number : kFatalSignals) Replace(signal_number, OnFatalSignal, true);
    else
        signal(SIGPIPE, SIG_IGN);
    if (discipline.job_control) {
        for (int signal_number : kStopSignals) Replace(signal_number, OnStopSignal, true);
        Replace(SIGCONT, OnContinueSignal, false);
        Replace(SIGWINCH, OnResizeSignal, false);
    }
}

HeldSignals HoldSignals() {
    HeldSignals held;
    const sigset_t handled = HandledSignals();
    sigprocmask(SIG_BLOCK, &handled, &held.unblocked);
    return held;
}

void LetSignalsIn(const HeldSignals& held) { sigprocmask(SIG_SETMASK, &held.unblocked, nullptr); }

int PollLettingSignalsIn(pollfd* fds, nfds_t count, Duration timeout, const HeldSignals& held) {
    const timespec span = TimespecOf(timeout);
    const int ready = ppoll(fds, count, timeout == kNoTimeout ? nullptr : &span, &held.unblocked);
    LetSignalsIn(held);
    return ready;
}

bool TakeBreakSignal() {
    if (!g_break_signalled) return false;
    g_break_signalled = 0;
    return true;
}

void SignalBreak() {
    g_break_signalled = 1;
    g_break_ever = 1;
}

bool BreakEverSignalled() { return g_break_ever != 0; }

void StopAsAsked() {
    g_stop_requested = 0;
    raise(SIGSTOP);
}

void DieOfFatalSignal() {
    const int signal_number = g_fatal_signal;
    RestoreSignalHandlers();
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    raise(signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Not reached: the signal's default action has ended the process.
    abort();
}

void RestoreSignalHandlers() {
    const sigset_t handled = HandledSignals();
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    for (int i = 0; i < g_saved_count; ++i)
        if (g_saved[i].replaced) sigaction(g_saved[i].signal_number, &g_saved[i].action, nullptr);
}

}  // namespace posix
