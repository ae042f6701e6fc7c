// The whole show as a user sees it on terminals of three sizes: the panel
// and the closing screen cell by cell against the emulated PC's, the cursor,
// the settings and the input queue as found; a resize redrawing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;

struct SizeCase {
    uint16_t columns, rows;
};

// Short names in test listings instead of the cases' bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.columns << "x" << c.rows; }

class WholeShow : public PlayerFixture<testing::TestWithParam<SizeCase>> {};

// The panel and the closing screen cell by cell, the cursor, the exit code,
// the settings, a redirected standard output that stays empty, and an input
// queue that keeps exactly what was typed after the key wait.
TEST_P(WholeShow, PanelAndClosingScreenAsTheModelHasThem) {
    const SizeCase size = GetParam();
    pty::Options options;
    options.columns = size.columns;
    options.rows = size.rows;
    options.stdout_path = TempPath("stdout");
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectScreenShows(session, PanelModel(), size.rows, size.columns);
    EXPECT_FALSE(farterm::CursorVisible(session));
    if (size.columns > 80) {
        // Beyond the emulated screen the terminal shows its own defaults.
        const farterm::Cell outside = farterm::CellAt(session, 5, 81);
        EXPECT_EQ(uint32_t(' '), outside.character);
        EXPECT_TRUE(outside.default_background);
    }

    farterm::Send(session, " ");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    farterm::Send(session, "ls\r");  // typed after the wait: the shell's
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));

    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), size.rows, size.columns);
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectCursor(session, 3, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("ls\r", pty::UnreadInput(session));
    EXPECT_EQ("", ReadFile(options.stdout_path));
    unlink(options.stdout_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeShow, testing::Values(SizeCase{80, 25}, SizeCase{80, 24}, SizeCase{120, 40}),
                         [](const testing::TestParamInfo<SizeCase>& case_info) {
                             return std::to_string(case_info.param.columns) + "x" +
                                    std::to_string(case_info.param.rows);
                         });

// A resize redraws: shrunk, the panel is clipped cleanly at the new edge;
// grown back, it is whole again.
using Resize = AtThePanel;

TEST_F(Resize, RedrawsClippedAndWhole) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    // Each resize must bring a redraw before the screen is judged.
    size_t before = farterm::OutputSize(session);
    pty::Resize(session, 60, 20);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    ExpectScreenShows(session, PanelModel(), 20, 60);
    before = farterm::OutputSize(session);
    pty::Resize(session, 80, 25);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    ExpectScreenShows(session, PanelModel(), 25, 80);
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
}

}  // namespace
