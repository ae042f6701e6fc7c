// The door: the emulated PC hosted on a BBS caller's connection (an
// inherited socket, or standard input and output), the show drawn for the
// caller's ANSI-BBS terminal or as plain text.
#pragma once

namespace door {

// Plays the show to the caller and ends the process; the figures go to
// posix::g_stats_fd where a benchmark has set it.
[[noreturn]] void DoorMain(int argc, char** argv);

}  // namespace door
