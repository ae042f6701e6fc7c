// The terminal player: the emulated PC hosted on a real terminal, the
// monotonic clock and POSIX signals.
#pragma once

#include <stdint.h>

#include "console/emulated/hosts/player/player_stats.h"

namespace terminal {

// Plays the show on the controlling terminal and ends the process.
[[noreturn]] void PlayerMain(int argc, char** argv);

// When set (only by a program that links the player in, never from
// outside), the stats are written to this descriptor as the player ends.
extern int g_stats_fd;

}  // namespace terminal
