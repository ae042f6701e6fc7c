// The figures the benchmark prints: darkenings as runs of retrace waits,
// their bytes, the renders.
#include <gtest/gtest.h>

#include "console/emulated/posix/show_stats.h"

namespace {

// A darkening is a run of retrace waits; what is written meanwhile is its
// cost, and what is written outside counts only to the whole show.
TEST(Figures, DarkeningsAreRunsOfRetraceWaitsWithTheirBytes) {
    posix::StatsRecorder figures{};
    posix::CountWrite(figures, 100, 0);  // before any darkening
    for (int run = 0; run < 10; ++run) {
        for (int step = 0; step < 3; ++step) {
            posix::CountRetraceWait(figures, 1000 * run + step);
            posix::CountWrite(figures, 10, 0);
            posix::CountRetracePassed(figures, 1000 * run + step + 1);
        }
        posix::EndDarkening(figures);
        posix::EndDarkening(figures);  // a second end is nothing
    }
    const posix::ShowStats& s = figures.stats;
    EXPECT_EQ(100u + 10 * 3 * 10, s.bytes_written);
    EXPECT_EQ(31u, s.frames_written);
    // Eight slots: the last takes every darkening past them.
    EXPECT_EQ(posix::kMaxDarkenings - 1, s.darkening_count);
    EXPECT_EQ(0u, s.darkenings[0].start_us);
    EXPECT_EQ(3u, s.darkenings[0].end_us);
    EXPECT_EQ(30u, s.darkenings[0].bytes);
    EXPECT_EQ(3u, s.darkenings[0].steps);
    EXPECT_EQ(3u, s.darkenings[0].frames);
    EXPECT_EQ(9003u, s.darkenings[posix::kMaxDarkenings - 1].end_us);

    posix::CountRender(figures, 0, 5000);  // nothing to draw: no render
    posix::CountRender(figures, 10, 300);
    posix::CountRender(figures, 10, 100);
    EXPECT_EQ(2u, figures.stats.renders);
    EXPECT_EQ(400u, figures.stats.render_ns_total);
    EXPECT_EQ(300u, figures.stats.render_ns_max);
}

}  // namespace
