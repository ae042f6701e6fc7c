// The show on a modem's line: the script's time kept by dropping frames,
// the closing screen exact, the quit key ending it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;

constexpr uint32_t kModemLineBytesPerSecond = 3600;

using SlowLine = AtThePanel;

// At modem speed the show keeps the script's time, dropping frames instead
// of falling behind (the script takes about six seconds from the key to its
// end; a player that waited for every frame took over twenty), and still
// leaves the closing screen exact and the shell's keys in place.
TEST_F(SlowLine, KeepsTheScriptsTimeAndEndsOnTheExactClosingScreen) {
    pty::Options options;
    options.read_bytes_per_second = kModemLineBytesPerSecond;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    const auto key_time = std::chrono::steady_clock::now();
    farterm::Send(session, " ");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_LT(std::chrono::steady_clock::now() - key_time, std::chrono::seconds(12));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectCursor(session, 3, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("ls\r", pty::UnreadInput(session));
}

// A terminal whose first answers come after the start-up wait (a slow
// link's first round trip) has shown that it answers: from then on frames
// wait for its status answers as for any other's, so on a modem's line
// the viewer stays within a frame of the show instead of falling seconds
// behind what the line holds. The name scene comes 2.25 s after the key
// by the script (a viewer left behind saw it after 6 s), the show's end
// in the script's time.
TEST(SlowLinePacing, FirstAnswersAfterTheStartUpWaitStillPaceTheFrames) {
    pty::Options options;
    options.read_bytes_per_second = kModemLineBytesPerSecond;
    options.hold_replies_ms = 600;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 30, 1000);
    const auto key_time = std::chrono::steady_clock::now();
    farterm::Send(session, " ");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    EXPECT_LT(std::chrono::steady_clock::now() - key_time, std::chrono::seconds(4)) << "the viewer fell behind";
    ASSERT_TRUE(farterm::WaitForText(session, 1, 1, "mireway - 0105 550100 ", kShowTimeoutMs));
    EXPECT_LT(std::chrono::steady_clock::now() - key_time, std::chrono::seconds(12));
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

// The quit key at the panel ends the program at once, however much the
// line still has to carry (a player that had queued its frames took
// thirteen seconds).
TEST_F(SlowLine, QuitKeyAtThePanelEndsTheProgramAtOnce) {
    pty::Options options;
    options.read_bytes_per_second = kModemLineBytesPerSecond;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    farterm::Send(session, "\x1c");
    ASSERT_TRUE(pty::WaitForExit(session, 5000));
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ("^C", farterm::RowText(session, 21, 1, 2));
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

}  // namespace
