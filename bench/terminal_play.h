// One run of the whole show into a pseudo-terminal, read back through
// libvterm as a user's terminal would take it, at a line rate of the
// caller's choosing: the player's own figures, what the terminal read and
// when, and the screen it was left with.
#pragma once

#include <stdint.h>

#include "bench/process_counts.h"
#include "console/emulated/hosts/player/player.h"
#include "console/emulated/posix/show_stats.h"

namespace bench {

struct Mode {
    const char* name;
    const char* term;
    const char* colorterm;
    bool answers_palette;                // the terminal reports its palette and takes OSC 4
    bool takes_first_pair_only = false;  // of each OSC 4, as st does
};

// 24-bit, 256, 16, the terminal's palette.
extern const Mode kModes[4];
extern const Mode& kPaletteMode;
// The terminal's palette, where one OSC 4 sets one entry only.
extern const Mode kOnePairPaletteMode;

struct ShownCell {
    uint32_t character;
    uint8_t fg[3], bg[3];
    bool operator==(const ShownCell&) const = default;
};

struct Run {
    posix::ShowStats stats;
    uint64_t wall_us;
    double cpu_us;
    int exit_code;
    uint64_t bytes_seen;
    uint64_t key_ns;        // the panel's key sent
    uint64_t last_byte_ns;  // the terminal read the last byte
    uint64_t quit_ns;       // the quit key sent, 0: none
    uint64_t exit_ns;       // the player's end seen
    double worst_lag_ms;
    ShownCell screen[25][80];
    ProcessCounts counts;  // system calls only where counted
};

// Reads the line at `rate` bytes per second (0: as fast as it comes); with
// `quit`, the quit key goes where the key would. `program`: argv[0].
// `count_system_calls`: every system call the player makes is counted, each
// held up a few microseconds for it.
Run PlayOnce(const Mode& mode, uint32_t rate, bool quit, char* program, bool count_system_calls = false);

}  // namespace bench
