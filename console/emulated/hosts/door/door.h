// The door: the emulated PC hosted on a BBS caller's connection (an
// inherited socket, or standard input and output), the show drawn for the
// caller's ANSI-BBS terminal or as plain text.
#pragma once

#include <stdint.h>

namespace door {

// Plays the show to the caller and ends the process.
[[noreturn]] void DoorMain(int argc, char** argv);

// What the door measures of itself; the benchmark reads it.
struct DoorStats {
    uint64_t bytes_written;
    uint32_t frames_written;
    uint32_t frames_skipped;  // retraces passed while the caller was behind
    uint32_t darkening_count;
    uint64_t darkening_bytes[8];  // queued for the caller during each darkening
    bool palette_mode;
};

// When set (only by a program that links the door in), the stats are
// written to this descriptor as the door ends.
extern int g_stats_fd;

}  // namespace door
