// The darkening and the mode reset, step by step on the emulated DAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/platform.h"
#include "effects/effects.h"
#include "harness.h"

namespace {

using emu::Rgb6;
using emu::WaitKind;

// A component of starting value s after k steps: one less per step, never
// below zero; no scaling.
uint8_t Expected(uint8_t s, int k) { return static_cast<uint8_t>(std::max(0, s - k)); }

// dac_before_step[k] is the palette after k steps, since each copy is made as the wait ahead of
// step k + 1 begins: index 0 holds the starting palette, index 63 the one after 63 steps.
// dac_after is needed because no wait follows the last step.
struct Darkening {
    std::vector<std::vector<Rgb6>> dac_before_step;  // [step-1][entry]
    std::vector<Rgb6> dac_after;
    std::vector<uint64_t> retrace_waits_from_us;
    uint64_t end_us = 0;
};

Darkening Darken(uint64_t start_us, void (*load)()) {
    vhost::Options options;
    options.start_us = start_us;
    Darkening d;
    options.on_wait = [&](WaitKind kind, uint64_t now, uint64_t) {
        if (kind != WaitKind::kRetrace) return;
        d.dac_before_step.emplace_back(emu::g_machine.dac.entries, emu::g_machine.dac.entries + 256);
        d.retrace_waits_from_us.push_back(now);
    };
    vhost::Prepare(options);
    // The palette is loaded after Prepare and before the call, so the first copy already shows it.
    // A null load starts from what Prepare left.
    if (load) load();
    const vhost::BodyOutcome run = vhost::Call([] { DarkenPalette(); });
    EXPECT_FALSE(run.ended);
    d.dac_after.assign(emu::g_machine.dac.entries, emu::g_machine.dac.entries + 256);
    d.end_us = run.outcome.end_us;
    return d;
}

// Every value 0-63 in every component somewhere, and entry 0 not black.
void LoadEveryValue() {
    // 7 shares no factor with 64, so green too runs through all 64 values in each 64 entries, in
    // another order than red, while blue falls as red rises.
    for (int i = 0; i < 256; ++i)
        emu::g_machine.dac.entries[i] = {uint8_t(i % 64), uint8_t((i * 7 + 11) % 64), uint8_t(63 - i % 64)};
    emu::g_machine.dac.entries[0] = {63, 20, 0};
    emu::g_machine.dac.entries[77] = {63, 20, 0};
}

TEST(Darkening, EveryComponentLosesOnePerStepUntilBlackAndEntryZeroIsNeverTouched) {
    const Darkening d = Darken(0, LoadEveryValue);
    ASSERT_EQ(64u, d.dac_before_step.size());
    std::vector<Rgb6> start(256);
    for (int i = 0; i < 256; ++i) start[i] = {uint8_t(i % 64), uint8_t((i * 7 + 11) % 64), uint8_t(63 - i % 64)};
    start[0] = start[77] = {63, 20, 0};
    // There are 64 copies but 65 states to compare, after 0 to 64 steps, so the last one comes
    // from dac_after.
    for (int k = 0; k <= 64; ++k) {
        const std::vector<Rgb6>& dac = k < 64 ? d.dac_before_step[k] : d.dac_after;
        for (int i = 1; i < 256; ++i) {
            const Rgb6 want{Expected(start[i].red, k), Expected(start[i].green, k), Expected(start[i].blue, k)};
            ASSERT_EQ(want, dac[i]) << "entry " << i << " after " << k << " steps";
        }
        ASSERT_EQ((Rgb6{63, 20, 0}), dac[0]) << "entry 0 after " << k << " steps";
    }
    // Entry 77 starts at 63, 20, 0: after 20 steps red is 63 - 20 = 43 and green has just reached
    // 0. Red needs 63 steps.
    EXPECT_EQ((Rgb6{43, 0, 0}), d.dac_before_step[20][77]);
    EXPECT_EQ((Rgb6{0, 0, 0}), d.dac_before_step[63][77]);
    for (int i = 1; i < 256; ++i) {
        // One read and one write per step, the 64th included, though by then every component is
        // already 0.
        EXPECT_EQ(64u, emu::g_machine.dac.reads[i]) << "entry " << i;
        EXPECT_EQ(64u, emu::g_machine.dac.writes[i]) << "entry " << i;
    }
    EXPECT_EQ(0u, emu::g_machine.dac.reads[0]);
    EXPECT_EQ(0u, emu::g_machine.dac.writes[0]);
}

TEST(Darkening, DefaultTextColoursGoBlackAtTheStepOfTheirStrongestComponent) {
    const Darkening d = Darken(0, nullptr);
    struct Case {
        const char* name;
        uint8_t colour;
        int black_at_step;
    };
    const Case cases[] = {{"dark grey", 8, 21}, {"light grey", 7, 42}, {"cyan", 3, 42},
                          {"white", 15, 63},    {"brown", 6, 42},      {"yellow", 14, 63}};
    // From colour number to DAC entry: brown, 6, sits in entry 20 and colours 8 to 15 in entries
    // 56 to 63, so a colour can't index the palette directly.
    const uint8_t map[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (const Case& c : cases) {
        const auto is_black = [&](int k) {
            const Rgb6 e = k < 64 ? d.dac_before_step[k][map[c.colour]] : d.dac_after[map[c.colour]];
            return e == Rgb6{0, 0, 0};
        };
        // Testing both sides fixes the exact step: white's 63 is still 1 after 62 steps and 0
        // after 63.
        EXPECT_FALSE(is_black(c.black_at_step - 1)) << c.name;
        EXPECT_TRUE(is_black(c.black_at_step)) << c.name;
    }
}

TEST(Darkening, TakesSixtyFourRetracesFromWhereverItStarts) {
    struct Case {
        const char* name;
        uint64_t start_us;
    };
    const uint64_t frame10 = emu::FrameStartUs(10);
    const Case cases[] = {{"at a retrace's start", frame10},
                          {"inside a retrace", frame10 + 30},
                          {"between retraces", frame10 + 5000},
                          {"just before a retrace", emu::FrameStartUs(11) - 1}};
    for (const Case& c : cases) {
        const Darkening d = Darken(c.start_us, nullptr);
        ASSERT_EQ(64u, d.retrace_waits_from_us.size()) << c.name;
        EXPECT_EQ(c.start_us, d.retrace_waits_from_us[0]) << c.name;
        // The first step comes with the next retrace start, never the current one.
        EXPECT_EQ(emu::FrameStartUs(11), d.retrace_waits_from_us[1]) << c.name;
        // All four starts lie in frame 10, so the offset within the frame must not matter: the
        // first step falls on frame 11 and the 64th on 10 + 64 = 74.
        EXPECT_EQ(emu::FrameStartUs(74), d.end_us) << c.name;
    }
}

TEST(Darkening, ABlackPaletteStillTakesAllSixtyFourSteps) {
    const Darkening d = Darken(0, [] {
        for (int i = 1; i < 256; ++i) emu::g_machine.dac.entries[i] = {0, 0, 0};
    });
    EXPECT_EQ(64u, d.retrace_waits_from_us.size());
    EXPECT_EQ(64u, emu::g_machine.retrace_waits);
    EXPECT_EQ(64u, emu::g_machine.dac.writes[200]);
    for (int i = 1; i < 256; ++i) EXPECT_EQ((Rgb6{0, 0, 0}), d.dac_after[i]);
}

TEST(ModeReset, BringsBackTheDefaultPaletteABlankScreenAndAVisibleCursor) {
    Darken(0, nullptr);
    // The cell and the cursor are spoiled after Darken, which prepares the machine anew, so that
    // the reset has something to undo. Bit 5, set in 0x26, hides a VGA text cursor.
    emu::g_machine.text[10][10] = {'A', 0x4F};
    emu::g_machine.cursor_column = 30;
    emu::g_machine.cursor_start = 0x26;
    ResetTextMode();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(emu::DefaultDacEntry(uint8_t(i)), emu::g_machine.dac.entries[i]);
    EXPECT_EQ((emu::Cell{' ', 0x07}), emu::g_machine.text[10][10]);
    EXPECT_EQ(0, emu::g_machine.cursor_column);
    EXPECT_EQ(0, emu::g_machine.cursor_row);
    EXPECT_TRUE(test::CursorVisible());
}

}  // namespace
