// The terminal player: the emulated PC hosted on a real terminal, the
// monotonic clock and POSIX signals.
#pragma once

namespace terminal {

// Plays the show on the controlling terminal and ends the process; the
// figures go to posix::g_stats_fd where a benchmark has set it.
[[noreturn]] void PlayerMain(int argc, char** argv);

}  // namespace terminal
