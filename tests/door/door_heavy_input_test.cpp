// Heavy input from the caller's terminal, beside a quiet caller under the
// same load: the rows the player plays (tests/support/show_phases.h), over
// the door's socket. Each must leave the show's timeline within a frame of
// the quiet caller's (and the slack of a loaded machine), the panel
// waiting for a real key, the closing screen exact with nothing of the
// answers shown on it, and exit 0.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "door_session.h"
#include "show_phases.h"

namespace {

using farterm::Heavy;
using farterm::HeavyRow;

constexpr int kShowMs = 40000;

struct Played {
    doortest::Session session;
    farterm::Phases phases;
};

void Play(Played& played, Heavy heavy) {
    doortest::Options options;
    options.faults = farterm::FaultsOf(heavy);
    options.found_text = farterm::kFoundPrompt;
    const uint64_t start_ns = farterm::NowNs();
    doortest::Start(played.session, options);
    played.phases = farterm::PlayPhases(played.session, start_ns, heavy, [&](int timeout_ms) {
        return doortest::WaitForExit(played.session, timeout_ms);
    });
    doortest::WaitForExit(played.session, kShowMs);
}

class DoorHeavyInput : public testing::TestWithParam<HeavyRow> {};

TEST_P(DoorHeavyInput, KeepsTheShowsTimelineAndShowsNothingOfTheAnswers) {
    const HeavyRow row = GetParam();
    Played quiet;
    Played heavy;
    farterm::PlayBesideQuiet(quiet, heavy, row.heavy, Play);
    EXPECT_EQ("", farterm::TimelineAgainstQuiet(quiet.phases, heavy.phases));
    EXPECT_EQ(0, doortest::ExitCode(heavy.session));
    EXPECT_EQ("", doortest::ScreenDifference(heavy.session, "closing"));
    EXPECT_EQ("", heavy.session.error_output);
}

INSTANTIATE_TEST_SUITE_P(Rows, DoorHeavyInput, testing::ValuesIn(farterm::kHeavyRows),
                         [](const testing::TestParamInfo<HeavyRow>& row) { return std::string(row.param.name); });

}  // namespace
