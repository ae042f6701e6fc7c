// Elapsed time from channel 0 of the programmable interval timer, the one
// clock that runs at the same rate on every CPU and under every DOSBox cycles
// setting.
#pragma once

#include <stdint.h>

namespace dos {

// The BIOS runs channel 0 in mode 3 (square wave) from 1,193,182 Hz with the
// full 65536 reload. In that mode the counter steps down by two per input
// clock and runs through its range twice per period, so one count is half a
// clock: 2,386.364 counts per millisecond, and the counter wraps every 27.5 ms.
constexpr uint32_t kPitCountsPerMs = 2386;
constexpr uint32_t kPitCountsPerMsThousandths = 364;

struct PitStopwatch {
    uint16_t last_count;
    uint32_t elapsed_counts;
};

void StartStopwatch(PitStopwatch& watch);

// Counts since the start. Must be called at least every 27 ms or a whole turn
// of the counter goes unseen.
uint32_t ElapsedCounts(PitStopwatch& watch);

inline uint32_t CountsForMilliseconds(uint16_t delay_ms) {
    return delay_ms * kPitCountsPerMs + delay_ms * kPitCountsPerMsThousandths / 1000;
}

}  // namespace dos
