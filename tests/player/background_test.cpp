// The player outside the terminal's foreground: started there, stopped and
// continued there, killed there.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

struct BackgroundCase {
    const char* name;
    bool start_in_background;   // else stopped at the panel, the shell then taking the terminal
    bool killed_in_background;  // as `kill %1` does: SIGTERM, then SIGCONT
};

class InTheBackground : public PlayerFixture<testing::TestWithParam<BackgroundCase>> {};

// Outside the terminal's foreground the player touches nothing: no byte
// written, the shell's settings as they are; continued there (`bg`) it
// stops again at once rather than spin or draw over the shell; brought to
// the foreground (`fg`) the show goes on as usual; and killed while in the
// background it ends without a byte more.
TEST_P(InTheBackground, TouchesNothingUntilBroughtToTheForeground) {
    const BackgroundCase& c = GetParam();
    pty::Options options;
    options.job_control_shell = true;
    options.start_in_background = c.start_in_background;
    if (c.start_in_background) {
        pty::Start(session, options);
    } else {
        ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
        pty::SendSignal(session, SIGTSTP);
    }
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
    if (!c.start_in_background) pty::MoveToBackground(session);
    farterm::WaitForQuiet(session, 50, 1000);
    const size_t stopped_output = farterm::OutputSize(session);
    if (c.start_in_background) {
        EXPECT_EQ(0u, stopped_output);
    }
    ExpectSettingsRestored(session);

    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs)) << "stopped again in the background";
    farterm::WaitForQuiet(session, 50, 1000);
    EXPECT_EQ(stopped_output, farterm::OutputSize(session));
    ExpectSettingsRestored(session);

    if (c.killed_in_background) {
        pty::SendSignal(session, SIGTERM);
        pty::SendSignal(session, SIGCONT);
        ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
        EXPECT_EQ(255, pty::ExitCode(session));
        EXPECT_EQ(stopped_output, farterm::OutputSize(session));
        ExpectSettingsRestored(session);
        return;
    }
    pty::MoveToForeground(session);
    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 30, 1000);
    ExpectPanelAgainThenTheShowToItsEnd(session);
}

INSTANTIATE_TEST_SUITE_P(Cases, InTheBackground,
                         testing::Values(BackgroundCase{"StartedThere", true, false},
                                         BackgroundCase{"StoppedThenBgThenFg", false, false},
                                         BackgroundCase{"StoppedThenKilledThere", false, true}),
                         CaseName());

}  // namespace
