// The panel's colours: one step apart mid-darkening in 24-bit colour, the
// nearest indices on 256- and 16-colour terminals.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

// Mid-way through the panel's darkening, every colour of one frame is the
// same step k down from its start: light grey and cyan 42-k, white 63-k.
using Darkening = AtThePanel;

TEST_F(Darkening, MidFadeFrameHasEveryColourOneStepApart) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    farterm::Send(session, " ");
    // Well into the darkening (the border's grey ten steps down), then
    // between two of its frames.
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 1000,
                                   [&] { return farterm::CellAt(session, 4, 2).foreground.red >> 2 <= 42 - 10; }));
    farterm::WaitForQuiet(session, 4, 1000);

    const auto six = [](int v8) { return v8 >> 2; };
    const farterm::Cell grey = farterm::CellAt(session, 4, 2);    // border, light grey
    const farterm::Cell cyan = farterm::CellAt(session, 6, 11);   // description, cyan
    const farterm::Cell white = farterm::CellAt(session, 9, 17);  // logo top, white
    const int k = 42 - six(grey.foreground.red);
    EXPECT_GT(k, 5);
    EXPECT_LT(k, 40);
    EXPECT_EQ((farterm::Rgb{Widen(42 - k), Widen(42 - k), Widen(42 - k)}), grey.foreground);
    EXPECT_EQ((farterm::Rgb{0, Widen(42 - k), Widen(42 - k)}), cyan.foreground);
    EXPECT_EQ((farterm::Rgb{Widen(63 - k), Widen(63 - k), Widen(63 - k)}), white.foreground);
    EXPECT_EQ((farterm::Rgb{0, 0, 0}), grey.background);
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
}

struct PaletteCase {
    const char* name;
    std::vector<std::string> environment;
    int grey, cyan, white, dark_grey;  // the indices the panel is drawn in
};

class IndexedColours : public PlayerFixture<testing::TestWithParam<PaletteCase>> {};

TEST_P(IndexedColours, PanelDrawnInTheNearestIndices) {
    pty::Options options;
    options.environment = GetParam().environment;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    EXPECT_EQ(GetParam().grey, farterm::CellAt(session, 4, 2).foreground_index);
    EXPECT_EQ(GetParam().cyan, farterm::CellAt(session, 6, 11).foreground_index);
    EXPECT_EQ(GetParam().white, farterm::CellAt(session, 9, 17).foreground_index);
    EXPECT_EQ(GetParam().dark_grey, farterm::CellAt(session, 12, 6).foreground_index);
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    ExpectSettingsRestored(session);
}

// 170 grey lies nearer the ramp's 168 than the cube's 175; 85 nearer 88
// than 95. The 16-colour terminal gets the PC's colours' ANSI namesakes.
INSTANTIATE_TEST_SUITE_P(
    Modes, IndexedColours,
    testing::Values(PaletteCase{"Xterm256", {"TERM=xterm-256color", "LANG=C.UTF-8"}, 248, 37, 231, 240},
                    PaletteCase{"Ansi16", {"TERM=xterm", "LANG=C.UTF-8"}, 7, 6, 15, 8}),
    CaseName());

}  // namespace
