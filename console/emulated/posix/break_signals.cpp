// Break, stop and resize signals as flags, and the handlers found put back.
#include "console/emulated/posix/break_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "console/emulated/posix/raw_tty.h"
#include "console/emulated/posix/timeouts.h"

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
// Those whose default action ends the process and that are no fault of
// the program's, with the real-time signals (SIGRTMIN..SIGRTMAX, known only
// at run time) besides.
const int kFatalSignals[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// The program's own faults, or as good as: their handler may run inside
// any function at all.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr int kBreakCount = sizeof kBreakSignals / sizeof kBreakSignals[0];
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kFaultCount = sizeof kFaultSignals / sizeof kFaultSignals[0];
constexpr int kStopCount = sizeof kStopSignals / sizeof kStopSignals[0];
// Linux has 32 real-time signals at most.
constexpr int kRealTimeMax = 32;
constexpr int kHandledCount = kBreakCount + kFatalCount + kRealTimeMax + kFaultCount + kStopCount + 2;

// The restore a fault writes, in two buffers: one is written while the
// other stands, and the index flips once the new one is whole, so a fault
// at any moment finds a whole one.
struct FaultRestore {
    char bytes[kFaultRestoreBytes];
    size_t length;
    termios settings;
    int fd;  // -1: nothing to put back
};
FaultRestore g_fault_restore[2] = {{{}, 0, {}, -1}, {{}, 0, {}, -1}};
volatile sig_atomic_t g_fault_restore_standing = 0;
// The file status flags a fault puts back; the descriptor is set last.
int g_fault_flags = 0;
volatile sig_atomic_t g_fault_flags_fd = -1;

// The faults' own stack. A stack overflow leaves the process no stack to
// run a handler on, and the kernel then kills it outright, the terminal
// still raw; a handler on a stack of its own runs. Static, as a fault may
// come inside the heap's own code. The kernel's signal frame holds the
// processor's whole register state, whose size it tells at run time
// (AT_MINSIGSTKSZ, which sysconf(_SC_MINSIGSTKSZ) reads): with AVX-512
// 3,376 bytes, with AMX's tiles some 11 KB. Where it asks more than this
// storage leaves the handler, the stack is mapped instead.
constexpr size_t kFaultStackBytes = size_t{64} * 1024;
// What the handler itself takes below the frame: a few calls into libc
// (more under the sanitizers' interceptors).
constexpr size_t kFaultHandlerBytes = size_t{16} * 1024;
alignas(64) char g_fault_stack[kFaultStackBytes];
stack_t g_stack_found{};
bool g_stack_replaced = false;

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

// clock_gettime, not Now(): POSIX names it async-signal-safe, and
// steady_clock makes no such promise.
int64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The terminal is written without blocking, and a full line takes the
// restore only as its reader makes room: it is waited for, up to the time
// a break's last frame has, so that a stopped line does not hold a dying
// process for longer.
void WriteWhileTheLineTakesIt(const FaultRestore& restore) {
    const int64_t give_up = MonotonicMs() + std::chrono::duration_cast<milliseconds>(kBreakWriteTimeout).count();
    size_t done = 0;
    while (done < restore.length) {
        const ssize_t count = write(restore.fd, restore.bytes + done, restore.length - done);
        if (count > 0) {
            done += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;  // the terminal is gone
        const int64_t left_ms = give_up - MonotonicMs();
        if (left_ms <= 0) return;
        pollfd writable{restore.fd, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left_ms));
    }
}

// write, poll, clock_gettime, tcgetpgrp, getpgrp, tcsetattr, fcntl, sigaction
// and raise only: each is async-signal-safe.
void OnFaultSignal(int signal_number) {
    const FaultRestore& restore = g_fault_restore[g_fault_restore_standing];
    if (restore.fd >= 0 && InForeground(restore.fd)) {
        WriteWhileTheLineTakesIt(restore);
        tcsetattr(restore.fd, TCSANOW, &restore.settings);
    }
    // After the write, which must not block on a stalled line.
    if (g_fault_flags_fd >= 0) fcntl(g_fault_flags_fd, F_SETFL, g_fault_flags);
    // SA_RESETHAND has put the default action back: a fault re-raises as
    // its instruction runs again, one from outside or from abort() here.
    raise(signal_number);
}

void Replace(int signal_number, void (*handler)(int), bool unless_ignored, int flags = 0) {
    SavedAction& saved = g_saved[g_saved_count++];
    saved.signal_number = signal_number;
    saved.replaced = false;
    if (sigaction(signal_number, nullptr, &saved.action) != 0) return;
    if (unless_ignored && saved.action.sa_handler == SIG_IGN) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_mask = HandledSignals();
    action.sa_flags = flags;  // no SA_RESTART: waits must wake to see the flag
    action.sa_handler = handler;
    saved.replaced = sigaction(signal_number, &action, nullptr) == 0;
}

size_t SignalFrameBytes() {
#ifdef _SC_MINSIGSTKSZ
    const long told = sysconf(_SC_MINSIGSTKSZ);
    if (told > 0) return static_cast<size_t>(told);
#endif
    // A constant before glibc 2.34, sysconf(_SC_SIGSTKSZ) since.
    return static_cast<size_t>(MINSIGSTKSZ);
}

// The faults' stack in place of the one found, or none where neither the
// storage nor a mapping will do (the faults then run on the program's own
// stack, as without).
bool UseFaultStack() {
    stack_t ours{};
    ours.ss_sp = g_fault_stack;
    ours.ss_size = sizeof g_fault_stack;
    const size_t needed = SignalFrameBytes() + kFaultHandlerBytes;
    if (needed > ours.ss_size) {
        void* mapped = mmap(nullptr, needed, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        ours.ss_sp = mapped;
        ours.ss_size = needed;
    }
    return sigaltstack(&ours, &g_stack_found) == 0;
}

}  // namespace

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kBreakSignals) sigaddset(&set, signal_number);
    if (g_discipline.fatal_signals_caught) {
        for (int signal_number : kFatalSignals) sigaddset(&set, signal_number);
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&set, signal_number);
    }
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
    if (discipline.fatal_signals_caught) {
        for (int signal_number : kFatalSignals) Replace(signal_number, OnFatalSignal, true);
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX && g_saved_count < kHandledCount; ++signal_number)
            Replace(signal_number, OnFatalSignal, true);
    } else {
        signal(SIGPIPE, SIG_IGN);
    }
    if (discipline.faults_restore_terminal) {
        if (!g_stack_replaced) g_stack_replaced = UseFaultStack();
        const int flags = static_cast<int>(SA_RESETHAND) | (g_stack_replaced ? SA_ONSTACK : 0);
        for (int signal_number : kFaultSignals) Replace(signal_number, OnFaultSignal, true, flags);
    }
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

bool HangUpIsBreak() {
    for (int i = 0; i < g_saved_count; ++i)
        if (g_saved[i].signal_number == SIGHUP) return g_saved[i].replaced;
    return false;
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

void PrepareFaultRestore(int fd, const termios& settings, const char* bytes, size_t length) {
    const sig_atomic_t spare = 1 - g_fault_restore_standing;
    FaultRestore& restore = g_fault_restore[spare];
    restore.length = length < kFaultRestoreBytes ? length : kFaultRestoreBytes;
    memcpy(restore.bytes, bytes, restore.length);
    restore.settings = settings;
    restore.fd = fd;
    std::atomic_signal_fence(std::memory_order_release);
    g_fault_restore_standing = spare;
}

void PrepareFaultFlagsRestore(int fd, int flags) {
    g_fault_flags_fd = -1;
    std::atomic_signal_fence(std::memory_order_release);
    g_fault_flags = flags;
    std::atomic_signal_fence(std::memory_order_release);
    g_fault_flags_fd = fd;
}

void ForgetFaultRestore() {
    const sig_atomic_t spare = 1 - g_fault_restore_standing;
    g_fault_restore[spare].fd = -1;
    std::atomic_signal_fence(std::memory_order_release);
    g_fault_restore_standing = spare;
}

void RestoreSignalHandlers() {
    const sigset_t handled = HandledSignals();
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    for (int i = 0; i < g_saved_count; ++i)
        if (g_saved[i].replaced) sigaction(g_saved[i].signal_number, &g_saved[i].action, nullptr);
    // No handler of ours is left to run on the faults' stack.
    if (g_stack_replaced && sigaltstack(&g_stack_found, nullptr) == 0) g_stack_replaced = false;
}

}  // namespace posix
