// The terminal player: the emulated PC hosted on a real terminal, the
// monotonic clock and POSIX signals.
#pragma once

#include <stdint.h>

namespace terminal {

// Plays the show on the controlling terminal and ends the process.
[[noreturn]] void PlayerMain(int argc, char** argv);

// What the player measures of itself as it plays; the benchmark reads it.
struct DarkeningStats {
    uint64_t start_us;  // the first retrace wait is entered
    uint64_t end_us;    // the last retrace wait returns
    uint64_t bytes;     // written to the terminal meanwhile
    uint32_t steps;     // retrace waits
    uint32_t frames;    // frames written
};

struct PlayerStats {
    uint64_t bytes_written;
    uint32_t frames_written;
    uint32_t frames_skipped;  // retraces passed while the terminal lagged
    uint64_t render_ns_total;
    uint64_t render_ns_max;
    uint32_t renders;
    uint32_t darkening_count;
    DarkeningStats darkenings[8];
};

// When set (only by a program that links the player in, never from
// outside), the stats are written to this descriptor as the player ends.
extern int g_stats_fd;

}  // namespace terminal
