// No terminal, or a terminal that goes away: one line and a failure at
// once, a hang-up that ends the show, a failed write as the run-time error.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

// Without a controlling terminal: one line on standard error, at once.
TEST(NoTerminal, SaysSoAndFailsAtOnce) {
    const std::string err_path = TempPath("stderr");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        freopen(err_path.c_str(), "w", stderr);
        execl(MIREWAY_PLAYER, MIREWAY_PLAYER, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(0, WEXITSTATUS(status));
    EXPECT_NE(127, WEXITSTATUS(status));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    const std::string message = ReadFile(err_path);
    EXPECT_NE(std::string::npos, message.find("no terminal")) << message;
    EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
    unlink(err_path.c_str());
}

// A hang-up by signal at the key wait is a break, and the player does not
// linger on a terminal that is gone.
using HangUp = AtThePanel;

TEST_F(HangUp, ClosedTerminalAtTheKeyWaitEndsTheShow) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    pty::HangUp(session);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
}

struct HangUpCase {
    const char* name;
    bool ignore_hangup;
    int exit_code;
    const char* report;
    // Which of the two the player meets first, made certain: SIGHUP sent
    // before the line goes, or held off (blocked) so that only the failed
    // writes tell; neither: as the kernel's hang-up delivers them.
    bool signal_before_the_line_goes = false;
    bool block_hangup = false;
};

class HangUpMidShow : public PlayerFixture<testing::TestWithParam<HangUpCase>> {};

// Mid-show, the kernel's SIGHUP and the failed writes (EIO) race; either
// is the same hang-up, a break: exit 255, and no run-time error report for
// a terminal that is gone, whichever comes first (each order made certain
// in a row of its own; an EIO first is taken as the hang-up by the host's
// write result). With the hang-up signal
// ignored (nohup), the lost terminal shows as failed writes only: the
// pending I/O result (EIO, 5) ends the show at the next write's check, with
// the run-time error report on standard output (nohup's file) and its code;
// the third console write, the panel's first row, finds the error.
TEST_P(HangUpMidShow, EndsOneWayForEachDisposition) {
    pty::Options options;
    options.ignore_hangup = GetParam().ignore_hangup;
    options.block_hangup = GetParam().block_hangup;
    options.stdout_path = TempPath("report");
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    if (GetParam().signal_before_the_line_goes) pty::SendSignal(session, SIGHUP);
    pty::HangUp(session);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(GetParam().exit_code, pty::ExitCode(session));
    EXPECT_EQ(GetParam().report, ReadFile(options.stdout_path));
    unlink(options.stdout_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(HangUp, HangUpMidShow,
                         testing::Values(HangUpCase{"SignalTaken", false, 255, ""},
                                         HangUpCase{"SignalFirst", false, 255, "", true, false},
                                         HangUpCase{"FailedWriteFirst", false, 255, "", false, true},
                                         HangUpCase{"FailedWriteIsTheRunTimeErrorWhenTheSignalIsIgnored", true, 5,
                                                    "Runtime error 005 at 0000:0003.\r\n"}),
                         CaseName());

}  // namespace
