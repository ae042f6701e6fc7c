// Heavy input from the terminal, beside a quiet run under the same load:
// a paste of 10 MB at the panel, typing at 1 MB/s, answers of a megabyte,
// answers repeated, cursor reports in the form of a key. Each must leave
// the show's timeline within a frame of the quiet run's (and the slack of
// a loaded machine), the panel waiting for a real key, the closing screen
// exact, exit 0, the settings as found, and nothing of the answers left in
// the input queue for the shell.
#include <gtest/gtest.h>

#include <string>

#include "player_checks.h"
#include "pty_session.h"
#include "show_phases.h"

namespace {

using namespace playercheck;
using farterm::Heavy;
using farterm::HeavyRow;

struct Played {
    pty::Session session;
    farterm::Phases phases;
};

void Play(Played& run, Heavy heavy) {
    pty::Options options;
    options.found_text = farterm::kFoundPrompt;
    options.faults = farterm::FaultsOf(heavy);
    const uint64_t start_ns = farterm::NowNs();
    pty::Start(run.session, options);
    run.phases = farterm::PlayPhases(run.session, start_ns, heavy,
                                     [&](int timeout_ms) { return pty::WaitForEnd(run.session, timeout_ms); });
    pty::WaitForExit(run.session, kShowTimeoutMs);
}

class HeavyInput : public testing::TestWithParam<HeavyRow> {};

TEST_P(HeavyInput, KeepsTheShowsTimelineAndLeavesNothingForTheShell) {
    const HeavyRow row = GetParam();
    Played quiet;
    Played heavy;
    farterm::PlayBesideQuiet(quiet, heavy, row.heavy, Play);
    EXPECT_EQ("", farterm::TimelineAgainstQuiet(quiet.phases, heavy.phases));
    EXPECT_EQ(0, pty::ExitCode(heavy.session));
    ExpectScreenShows(heavy.session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(heavy.session);
    // The input rows' typing may go on past the end: it is the shell's,
    // but no answer is, nor any piece of one.
    const std::string unread = pty::UnreadInput(heavy.session);
    EXPECT_EQ(std::string::npos, unread.find('\x1b')) << unread.size() << " bytes unread";
    if (row.heavy != Heavy::kPaste && row.heavy != Heavy::kTyping) {
        EXPECT_EQ("", unread);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HeavyInput, testing::ValuesIn(farterm::kHeavyRows), CaseName());

}  // namespace
