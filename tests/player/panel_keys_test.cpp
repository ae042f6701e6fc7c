// The key that ends the panel's wait: any one key, whole sequences and a lone
// ESC among them, and a key typed before the panel is complete.
#include <gtest/gtest.h>

#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

struct KeyCase {
    const char* name;
    const char* bytes;
};

class PanelKey : public PlayerFixture<testing::TestWithParam<KeyCase>> {};

// A cursor key's whole sequence, a lone ESC after its time-out and Ctrl-C
// each end the wait as one key, and none leaves a byte behind.
TEST_P(PanelKey, EndsTheWaitAsOneKeyAndLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    farterm::Send(session, GetParam().bytes);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectCursor(session, 3, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Keys, PanelKey,
                         testing::Values(KeyCase{"CursorUp", "\x1b[A"}, KeyCase{"F5", "\x1b[15~"},
                                         KeyCase{"LoneEscape", "\x1b"}, KeyCase{"CtrlC", "\x03"}),
                         CaseName());

// A key typed during the credit scene ends the wait as soon as the panel is
// complete, with no key pressed at the panel.
TEST(TypeAhead, KeyTypedEarlyEndsThePanelOnceItIsComplete) {
    pty::Session session;
    pty::Start(session, pty::Options{});
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    farterm::Send(session, "\x1b[B");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("", pty::UnreadInput(session));
}

}  // namespace
