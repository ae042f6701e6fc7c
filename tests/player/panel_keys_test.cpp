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
    std::string bytes;
};

class PanelKey : public PlayerFixture<testing::TestWithParam<KeyCase>> {};

// A cursor key's whole sequence, a lone ESC after its time-out and every key
// a terminal sends as one control byte each end the wait as one key, and
// none leaves a byte behind. The control bytes: Backspace as most terminals
// send it (DEL) and as others do (Ctrl-H), Ctrl-@ (NUL), Enter, and those a
// terminal's line discipline would take for itself were it left in charge
// (interrupt, end of file, discard, start, stop, reprint, kill, literal
// next, word erase, suspend). Ctrl-\ is the break, not a key.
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
                                         KeyCase{"LoneEscape", "\x1b"}, KeyCase{"CtrlC", "\x03"},
                                         KeyCase{"BackspaceAsDel", "\x7f"}, KeyCase{"BackspaceAsCtrlH", "\x08"},
                                         KeyCase{"CtrlAt", std::string(1, '\0')}, KeyCase{"Enter", "\r"},
                                         KeyCase{"CtrlD", "\x04"}, KeyCase{"CtrlO", "\x0f"}, KeyCase{"CtrlQ", "\x11"},
                                         KeyCase{"CtrlS", "\x13"}, KeyCase{"CtrlR", "\x12"}, KeyCase{"CtrlU", "\x15"},
                                         KeyCase{"CtrlV", "\x16"}, KeyCase{"CtrlW", "\x17"}, KeyCase{"CtrlZ", "\x1a"}),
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
