// A terminal that answers late, split, never, or while the player is on its
// way out: no reply reaches the shell and no key is eaten.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

// The held replies `after_ms` late as a slow link delays them (<0: never),
// in one piece or in pieces of `piece_bytes` (0: one) `gap_ms` apart.
void ReleaseRepliesLate(pty::Session& session, int after_ms, size_t piece_bytes, int gap_ms) {
    if (after_ms < 0) return;
    usleep(static_cast<useconds_t>(after_ms) * 1000);
    if (piece_bytes == 0)
        farterm::ReleaseReplies(session, "");
    else
        farterm::ReleaseRepliesInPieces(session, piece_bytes, gap_ms);
}

struct LateReplyCase {
    const char* name;
    int key_after_ms;                 // after the queries were seen; <0: no key
    int replies_after_ms;             // when the held replies are sent
    const char* keys_behind_replies;  // typed just after the terminal answered
    const char* left_for_the_shell;   // before what is typed after the wait
};

class LateReplies : public testing::TestWithParam<LateReplyCase> {};

// A terminal that answers slowly: its replies never reach the shell, and
// keys that came after them stay there, as do keys typed after the wait.
TEST_P(LateReplies, NeverReachTheShell) {
    const LateReplyCase c = GetParam();
    pty::Options options;
    options.hold_replies = true;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs));
    if (c.key_after_ms >= 0) {
        usleep(static_cast<useconds_t>(c.key_after_ms) * 1000);
        farterm::Send(session, "x");
        usleep(static_cast<useconds_t>(c.replies_after_ms - c.key_after_ms) * 1000);
    } else {
        usleep(static_cast<useconds_t>(c.replies_after_ms) * 1000);
    }
    farterm::ReleaseReplies(session, c.keys_behind_replies);
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kShowTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectSettingsRestored(session);
    EXPECT_EQ(std::string(c.left_for_the_shell) + "ls\r", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Replies, LateReplies,
                         testing::Values(LateReplyCase{"AfterTheQueryWindowBehindAKey", 100, 400, "", ""},
                                         // One key ends the panel's wait; the other is the shell's.
                                         LateReplyCase{"InTheQueryWindowWithKeysBehind", -1, 0, "ab", "b"}),
                         CaseName());

// --- Hostile terminals ----------------------------------------------------------

struct HostileCase {
    const char* name;
    std::string typed_before_start;
    int replies_after_ms;      // after the queries were seen; <0: never
    size_t reply_piece_bytes;  // 0: the replies in one piece
    int reply_gap_ms;
    const char* left_for_the_shell;  // ahead of what is typed after the wait
};

class HostileTerminal : public testing::TestWithParam<HostileCase> {};

// However the terminal answers (never, late, split by a slow link's pauses)
// and whatever was typed before the player started, no reply reaches the
// shell and no key is eaten: the panel takes the first key, the rest stay
// for the shell in the order typed, ahead of what comes after the wait.
TEST_P(HostileTerminal, NoReplyReachesTheShellAndNoKeyIsEaten) {
    const HostileCase& c = GetParam();
    pty::Options options;
    options.hold_replies = true;
    options.typed_before_start = c.typed_before_start;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs));
    ReleaseRepliesLate(session, c.replies_after_ms, c.reply_piece_bytes, c.reply_gap_ms);
    if (c.typed_before_start.empty()) {
        ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
        farterm::Send(session, "x");
    }
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kShowTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectSettingsRestored(session);
    EXPECT_EQ(std::string(c.left_for_the_shell) + "ls\r", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTerminal,
                         testing::Values(HostileCase{"NeverAnswers", "", -1, 0, 0, ""},
                                         HostileCase{"AnswersASecondLate", "", 1000, 0, 0, ""},
                                         HostileCase{"AnswersSplitBy100msGaps", "", 0, 4, 100, ""},
                                         HostileCase{"KeysTypedBeforeTheStart", "ab\x1b[A", 0, 0, 0, "b\x1b[A"}),
                         CaseName());

// A terminal that answers nothing at all, not even the device attributes
// query, where keys read could not be given back (a sandbox refuses
// TIOCSTI): the show starts once the start-up wait (a quarter of a second)
// is over, not at the give-up five seconds on; the panel takes its key;
// and once the terminal is given up on (the number scene comes two
// seconds after that) nothing is owed by it, so keys typed then are not
// read on the way to an answer: they stay for the shell.
TEST(SilentTerminal, StartsAtOnceAndLeavesKeysTypedAfterTheGiveUpForTheShell) {
    pty::Options options;
    options.hold_replies = true;
    options.refuse_input_injection = true;
    pty::Session session;
    StartTimes times{};
    ASSERT_TRUE(StartAndTimeTheCredit(session, options, times));
    EXPECT_LT(times.credit_after_ms, 3500u) << "the start waited for the give-up";
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
    farterm::Send(session, "x");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "o105 550100", kSceneTimeoutMs));
    ASSERT_GT(farterm::NowMs() - times.queries_seen_ms, 5000u) << "the number scene before the give-up";
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectSettingsRestored(session);
    EXPECT_EQ("ls\r", pty::UnreadInput(session));
}

// --- A break with replies on their way ----------------------------------------

struct RepliesInFlightCase {
    const char* name;
    int signal_number;          // the way out: 0 for the quit key
    bool quit_at_the_panel;     // else 100 ms after the queries went out
    int replies_after_quit_ms;  // <0: never
    size_t reply_piece_bytes;   // 0: the replies in one piece
    int reply_gap_ms;
    const char* typed_after_quit;  // 20 ms after the way out, before the replies
};

class RepliesInFlight : public PlayerFixture<testing::TestWithParam<RepliesInFlightCase>> {};

// A quit key, a fatal signal or a stop while the terminal's answers (the
// palette's too: hundreds of bytes) are still on a slow link's way: the
// player hands the terminal back without leaving one reply byte for the
// shell, and what was typed once the break was taken (at the panel, at
// once) is still there for it, byte for byte.
TEST_P(RepliesInFlight, NoneIsLeftForTheShellOnTheWayOut) {
    const RepliesInFlightCase& c = GetParam();
    pty::Options options;
    options.hold_replies = true;
    options.answer_palette = true;
    if (c.quit_at_the_panel) {
        ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    } else {
        pty::Start(session, options);
        ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs));
        usleep(100 * 1000);
    }
    if (c.signal_number == 0)
        farterm::Send(session, "\x1c");
    else
        pty::SendSignal(session, c.signal_number);
    if (*c.typed_after_quit != '\0') {
        usleep(20 * 1000);
        farterm::Send(session, c.typed_after_quit);
    }
    ReleaseRepliesLate(session, c.replies_after_quit_ms, c.reply_piece_bytes, c.reply_gap_ms);
    if (c.signal_number == SIGTSTP) {
        ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
        farterm::WaitForQuiet(session, 50, 1000);
    } else {
        ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
        if (c.signal_number == 0)
            EXPECT_EQ(255, pty::ExitCode(session));
        else
            EXPECT_EQ(c.signal_number, pty::TermSignal(session));
    }
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectSettingsRestored(session);
    EXPECT_EQ(c.typed_after_quit, pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepliesInFlight,
    testing::Values(RepliesInFlightCase{"QuitAtTheStartRepliesASecondLate", 0, false, 1200, 0, 0, ""},
                    RepliesInFlightCase{"QuitAtTheStartRepliesSplitOverHalfASecond", 0, false, 1200, 64, 60, ""},
                    RepliesInFlightCase{"QuitAtThePanelKeysThenReplies", 0, true, 150, 0, 0, "ls\r"},
                    RepliesInFlightCase{"QuitAtThePanelNeverAnswered", 0, true, -1, 0, 0, "ls\r"},
                    RepliesInFlightCase{"FatalSignalAtThePanelKeysThenReplies", SIGUSR1, true, 150, 0, 0, "ls\r"},
                    RepliesInFlightCase{"StopAtThePanelKeysThenReplies", SIGTSTP, true, 150, 0, 0, "ls\r"}),
    CaseName());

}  // namespace
