// When each scene appears and ends, from the script's waits and 64 retraces
// per darkening, against a frame clock computed here on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harness.h"

namespace {

using emu::WaitKind;

// 25.175 MHz dot clock, 800 dots by 449 lines a frame.
uint64_t ReferenceFrameStartUs(uint64_t frame) {
    return static_cast<uint64_t>(std::floor(static_cast<long double>(frame) * 800 * 449 / 25.175L));
}

// The darkening's end when it is called at `t`: 64 retrace starts after the
// frame in which `t` falls.
uint64_t ReferenceDarkeningEnd(uint64_t t) {
    uint64_t frame = 0;
    while (ReferenceFrameStartUs(frame + 1) <= t) ++frame;
    return ReferenceFrameStartUs(frame + 64);
}

struct Wait {
    WaitKind kind;
    uint64_t from_us;
    uint64_t until_us;
};

std::vector<Wait> RecordWaits(vhost::Options options, vhost::Outcome* outcome) {
    std::vector<Wait> waits;
    options.on_wait = [&](WaitKind kind, uint64_t now, uint64_t until) { waits.push_back({kind, now, until}); };
    *outcome = vhost::Run(options);
    return waits;
}

// Folds each 64 retrace waits in a row into one darkening.
struct Phase {
    char what;  // 'D' darkening, 'W' millisecond wait, 'K' key wait
    uint64_t from_us;
    uint64_t until_us;
};

std::vector<Phase> Phases(const std::vector<Wait>& waits) {
    std::vector<Phase> phases;
    for (size_t i = 0; i < waits.size();) {
        if (waits[i].kind == WaitKind::kRetrace) {
            size_t j = i;
            while (j < waits.size() && j < i + 64 && waits[j].kind == WaitKind::kRetrace) ++j;
            EXPECT_EQ(64u, j - i) << "retrace waits in one darkening";
            phases.push_back({'D', waits[i].from_us, waits[j - 1].until_us});
            i = j;
        } else {
            phases.push_back({waits[i].kind == WaitKind::kKey ? 'K' : 'W', waits[i].from_us, waits[i].until_us});
            ++i;
        }
    }
    return phases;
}

TEST(Timeline, ScenesFollowTheScriptsWaitsAndSixtyFourFramesPerDarkening) {
    const uint64_t key_at_us = 5'000'000;
    vhost::Options options;
    options.keys.push_back({key_at_us, vhost::kKeyEnter});
    vhost::Outcome outcome;
    const std::vector<Phase> phases = Phases(RecordWaits(options, &outcome));
    ASSERT_EQ(0, outcome.exit_code);

    // Reference: 'D' ends at the 64th retrace start after its call, 'W' after
    // its milliseconds, 'K' when the key arrives.
    const std::string expected_shape = "DWDKDWWDWWDWW";
    const uint64_t holds_ms[] = {1000, 1350, 300, 65, 500, 1000, 50};
    std::string shape;
    for (const Phase& p : phases) shape += p.what;
    ASSERT_EQ(expected_shape, shape);

    uint64_t t = 0;
    size_t hold = 0;
    for (const Phase& p : phases) {
        EXPECT_EQ(t, p.from_us) << "phase " << p.what << " starts when the previous one ended";
        switch (p.what) {
            case 'D': t = ReferenceDarkeningEnd(t); break;
            case 'W': t += holds_ms[hold++] * 1000; break;
            case 'K': t = key_at_us; break;
        }
        if (p.what != 'K') {
            EXPECT_EQ(t, p.until_us) << "phase " << p.what << " from " << p.from_us;
        }
    }
    EXPECT_EQ(t, outcome.end_us);

    // A darkening that starts on a retrace lasts exactly 64 frames, 913.16 ms;
    // the opening does, since the program starts as frame 0 begins.
    EXPECT_EQ(913159u, phases[0].until_us - phases[0].from_us);
    for (const Phase& p : phases)
        if (p.what == 'D') {
            EXPECT_GT(p.until_us - p.from_us, 63 * 14268u);
            EXPECT_LE(p.until_us - p.from_us, 913159u);
        }
}

TEST(Timeline, KeysTypedAheadEndThePanelTheMomentItIsComplete) {
    // A key during the credit scene's hold waits in the keyboard buffer.
    vhost::Options options;
    options.keys.push_back({1'500'000, vhost::kKeyEnter});
    vhost::Outcome outcome;
    const std::vector<Phase> phases = Phases(RecordWaits(options, &outcome));
    std::string shape;
    for (const Phase& p : phases) shape += p.what;
    EXPECT_EQ("DWDDWWDWWDWW", shape) << "no key wait: the buffered key ends it at once";
    // The panel's darkening follows the credit's darkening without a gap.
    EXPECT_EQ(phases[2].until_us, phases[3].from_us);
    EXPECT_EQ(0, outcome.exit_code);
}

}  // namespace
