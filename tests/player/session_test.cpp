// The player in the session shapes a shell and its users make: the
// terminal's foreground taken by another process group while the player
// runs, a sandbox that refuses keys given back, two players on one
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "player_checks.h"
#include "pty_session.h"
#include "session_shapes.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

constexpr char kClosingLine[] = "mireway - 0105 550100 ";

// The show played to its end from wherever it stands: the closing line on
// row 1, exit code 0, the terminal as found and nothing for the shell but
// `left_for_the_shell`.
void ExpectTheShowEndedRight(pty::Session& session, const std::string& left_for_the_shell = "") {
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ(kClosingLine, farterm::RowText(session, 1, 1, 22));
    ExpectSettingsRestored(session);
    EXPECT_EQ(left_for_the_shell, pty::UnreadInput(session));
}

// Another process group takes the terminal's foreground without stopping
// the player, while a key waits in its input and the answer to the next
// frame's status request comes behind it. The player's group is not
// orphaned (its session leader is its parent), so every read it tries
// raises SIGTTIN and fails with EINTR: it must stop, as job control asks,
// rather than try again and again at full speed. The CPU window opens
// with the frame it draws out there and closes once it has stopped, or
// after three seconds, which a spin would fill.
TEST(ForegroundTakenAway, StopsRatherThanSpinsThenPlaysOnWhenGivenItBack) {
    pty::Options options;
    options.own_process_group = true;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    pty::MoveToBackground(session);
    const size_t before = farterm::OutputSize(session);
    farterm::Send(session, "x");
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    const int64_t cpu_before_ms = pty::CpuTimeMs(session.player_pid);
    const bool stopped = farterm::WaitUntil(3000, 10000, [&] { return pty::ProcessState(session.player_pid) == 'T'; });
    const int64_t cpu_in_window_ms = pty::CpuTimeMs(session.player_pid) - cpu_before_ms;
    EXPECT_TRUE(stopped) << "state " << pty::ProcessState(session.player_pid);
    EXPECT_LT(cpu_in_window_ms, 500);
    // As `fg` does: the foreground given back, then the job continued. The
    // key typed meanwhile ends the panel's wait.
    pty::MoveToForeground(session);
    pty::SendSignal(session, SIGCONT);
    ExpectTheShowEndedRight(session);
}

struct TypeAheadCase {
    const char* name;
    bool injection_refused;
    bool typed_before_start;  // else at the panel
};

class TypeAheadBehindThePanelsKey : public PlayerFixture<testing::TestWithParam<TypeAheadCase>> {};

// Keys typed at once, at the panel or before the player started: the first
// ends the panel's wait, the rest are the shell's, whether or not the
// kernel lets the player put keys back into the input queue (a sandbox's
// seccomp filter refusing TIOCSTI while the kernel's setting allows it):
// where it cannot, the player asks the terminal nothing (more) rather than
// read the keys on its way to an answer.
TEST_P(TypeAheadBehindThePanelsKey, IsLeftForTheShell) {
    pty::Options options = DefaultOptions();
    options.refuse_input_injection = GetParam().injection_refused;
    if (GetParam().typed_before_start) {
        options.typed_before_start = "xyz";
        pty::Start(session, options);
    } else {
        ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
        farterm::Send(session, "xyz");
    }
    ExpectTheShowEndedRight(session, "yz");
    ExpectScreenShows(session, ClosingModel(), 25, 80);
}

INSTANTIATE_TEST_SUITE_P(Injection, TypeAheadBehindThePanelsKey,
                         testing::Values(TypeAheadCase{"Allowed", false, false},
                                         TypeAheadCase{"RefusedBySeccomp", true, false},
                                         TypeAheadCase{"BeforeTheStartAllowed", false, true},
                                         TypeAheadCase{"BeforeTheStartRefusedBySeccomp", true, true}),
                         CaseName());

// A terminal whose line a program before the player filled while it read
// nothing: the start-up queries cannot go out, and a break (once the
// player has the terminal raw) still ends the show within seconds, the
// queries' write given up a second after it, the terminal left as found.
// The player's standard input, output and error are the terminal through
// the shell's own open file description, whose flags it leaves alone: the
// shell meets no EAGAIN after it.
TEST(LineFullFromBefore, ABreakAtTheStartEndsTheShowAndLeavesTheShellsDescriptionAlone) {
    pty::Options options;
    options.stdio_is_terminal = true;
    options.line_full_at_start = true;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(
        farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] { return (pty::SettingsNow(session).c_lflag & ICANON) == 0; }));
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForEnd(session, 8000)) << "the break waited for the terminal to read";
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ(0, fcntl(session.slave, F_GETFL) & O_NONBLOCK) << "the shell's description left non-blocking";
    session.reading_paused.store(false);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    ExpectSettingsRestored(session);
}

// `mireway | mireway`: one process group, one terminal. Whichever takes
// the terminal's lock first plays the whole show while the other waits
// (it must not save the settings the first has made raw), then the other
// plays it; standard input and output are not the show's, so the pipe
// carries nothing. Each records its exit code in a file of its own.
TEST(TwoPlayersOnOneTerminal, PlayOneAfterTheOther) {
    const std::string writer_status = TempPath("writer-status");
    const std::string reader_status = TempPath("reader-status");
    unlink(writer_status.c_str());
    unlink(reader_status.c_str());
    pty::Options options = DefaultOptions();
    options.stdout_path = TempPath("reader-stdout");
    const std::string player = std::string("'") + MIREWAY_PLAYER + "'";
    options.shell_command =
        "{ " + player + "; echo $? >'" + writer_status + "'; } | { " + player + "; echo $? >'" + reader_status + "'; }";
    pty::Session session;
    pty::Start(session, options);
    for (int played = 0; played < 2; ++played) {
        SCOPED_TRACE(played == 0 ? "the first show" : "the second show");
        ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
        farterm::WaitForQuiet(session, 30, 1000);
        ExpectScreenShows(session, PanelModel(), 25, 80);
        // One has ended before the other drew its panel; none before the first.
        EXPECT_EQ(played, int(!ReadFile(writer_status).empty()) + int(!ReadFile(reader_status).empty()));
        farterm::Send(session, " ");
        ASSERT_TRUE(farterm::WaitForText(session, 1, 1, kClosingLine, kShowTimeoutMs));
    }
    ExpectTheShowEndedRight(session);
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    EXPECT_EQ("0\n", ReadFile(writer_status));
    EXPECT_EQ("0\n", ReadFile(reader_status));
    EXPECT_EQ("", ReadFile(options.stdout_path));
    unlink(writer_status.c_str());
    unlink(reader_status.c_str());
    unlink(options.stdout_path.c_str());
}

}  // namespace
