// What a fault puts back before the process dies of it, the fault a stack
// overflow: there is no stack left for its handler but the kit's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"

namespace {

// Each frame keeps a kilobyte live across the call, so no compiler turns the
// recursion into a loop; no stack holds the depth that would end it.
size_t Overflow(volatile char* above, size_t depth) {
    volatile char frame[1024];
    frame[0] = above != nullptr ? above[0] : char{0};
    if (depth == SIZE_MAX) return depth;
    return Overflow(frame, depth + 1) + frame[0];
}

struct Pty {
    int master = -1;
    int slave = -1;
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// The child's end: raw mode and a non-blocking descriptor, both made ready
// to be put back, then a stack overflow under a 256 KB limit.
[[noreturn]] void OverflowOnRawTerminal(int slave, const termios& found, int found_flags) {
    posix::InstallSignalHandlers(
        {.job_control = false, .fatal_signals_caught = false, .faults_restore_terminal = true});
    const char restore[] = "\x1b[?25h";
    posix::PrepareFaultRestore(slave, found, restore, sizeof restore - 1);
    posix::PrepareFaultFlagsRestore(slave, found_flags);
    posix::EnterRawMode(slave, found);
    fcntl(slave, F_SETFL, found_flags | O_NONBLOCK);
    const rlimit stack{rlim_t{256} * 1024, rlim_t{256} * 1024};
    if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(2);
    _exit(Overflow(nullptr, 0) == 0 ? 3 : 4);
}

TEST(FaultRestore, AStackOverflowPutsTheTerminalBackAndDiesOfTheFault) {
    Pty pty;
    ASSERT_EQ(0, openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr));
    termios found{};
    ASSERT_EQ(0, tcgetattr(pty.slave, &found));
    const int found_flags = fcntl(pty.slave, F_GETFL);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) OverflowOnRawTerminal(pty.slave, found, found_flags);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    termios now{};
    ASSERT_EQ(0, tcgetattr(pty.slave, &now));
    EXPECT_EQ(found.c_iflag, now.c_iflag);
    EXPECT_EQ(found.c_oflag, now.c_oflag);
    EXPECT_EQ(found.c_lflag, now.c_lflag);
    EXPECT_EQ(0, memcmp(found.c_cc, now.c_cc, sizeof now.c_cc));
    // The descriptor's flags belong to every process that shares it.
    EXPECT_EQ(found_flags, fcntl(pty.slave, F_GETFL));
    // Written before the child died, or never: nothing to wait for.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    char written[16] = {};
    EXPECT_EQ(6, read(pty.master, written, sizeof written));
    EXPECT_STREQ("\x1b[?25h", written);
}

// The handlers' alternate stack is the kit's only while its handlers are in
// place: the one found (here a stack the program set up itself) is back
// with the handlers.
TEST(FaultRestore, TheAlternateStackFoundIsBackWithTheHandlers) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static char found_stack[64 * 1024];
        stack_t found{};
        found.ss_sp = found_stack;
        found.ss_size = sizeof found_stack;
        if (sigaltstack(&found, nullptr) != 0) _exit(2);
        posix::InstallSignalHandlers(
            {.job_control = false, .fatal_signals_caught = false, .faults_restore_terminal = true});
        stack_t during{};
        sigaltstack(nullptr, &during);
        struct sigaction fault {};
        sigaction(SIGSEGV, nullptr, &fault);
        if (during.ss_sp == found_stack || (during.ss_flags & SS_DISABLE) || !(fault.sa_flags & SA_ONSTACK)) _exit(3);
        posix::RestoreSignalHandlers();
        stack_t after{};
        sigaltstack(nullptr, &after);
        const bool found_back =
            after.ss_sp == found_stack && after.ss_size == sizeof found_stack && !(after.ss_flags & SS_DISABLE);
        _exit(found_back ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no stack of its own; 3: the kit's not in place; 4: the found not back";
}

}  // namespace
