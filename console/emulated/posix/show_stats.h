// The figures a host keeps of itself as the show plays, which the
// benchmarks print: bytes and frames per darkening, render times, skipped
// frames. Plain counting; the one write is of the figures at the end.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace posix {

// A darkening, as the figures see it: a run of retrace waits.
struct DarkeningStats {
    uint64_t start_us;  // the first retrace wait is entered
    uint64_t end_us;    // the last retrace wait returns
    uint64_t bytes;     // written to the terminal meanwhile
    uint32_t steps;     // retrace waits
    uint32_t frames;    // frames written
    // The frames' cells drawn row by row and one colour at a time.
    uint64_t rows_order_bytes;
    uint64_t colour_order_bytes;
    uint64_t cells_sent_bytes;  // each frame the cheaper of the two
};

constexpr uint32_t kMaxDarkenings = 8;

// Where each frame ends in the byte stream the terminal reads, and when it
// was rendered: the benchmark reads the line's end against it for the
// viewer's lag.
struct FrameRecord {
    uint64_t end_byte;     // counted from the first byte sent, queries included
    uint64_t rendered_ns;  // on the monotonic clock
};
constexpr uint32_t kFrameLogSize = 1024;

struct ShowStats {
    uint64_t bytes_written;
    uint32_t frames_written;
    uint32_t frames_skipped;  // retraces passed while the terminal or the caller lagged
    uint64_t render_ns_total;
    uint64_t render_ns_max;
    uint32_t renders;
    uint32_t darkening_count;
    DarkeningStats darkenings[kMaxDarkenings];
    uint64_t query_bytes;  // the start-up queries, before any frame
    uint64_t exit_ns;      // the last byte written, on the monotonic clock
    uint32_t frame_log_count;
    FrameRecord frame_log[kFrameLogSize];
    bool palette_mode;  // the darkenings went to the far end's palette
};

struct StatsRecorder {
    ShowStats stats;
    bool in_darkening;
    uint64_t last_retrace_us;  // when the latest retrace wait returned
};

// A retrace wait is entered at `now_us`: the first of a run opens a darkening.
void CountRetraceWait(StatsRecorder& recorder, uint64_t now_us);
// A retrace wait returned at `now_us`.
void CountRetracePassed(StatsRecorder& recorder, uint64_t now_us);
// Any other wait or a present: a darkening under way is over. Darkenings
// past the last slot all count into it.
void EndDarkening(StatsRecorder& recorder);
void CountFrameSkipped(StatsRecorder& recorder);
// A frame rendered into `bytes` bytes in `render_ns`; an empty one is no
// render.
void CountRender(StatsRecorder& recorder, size_t bytes, uint64_t render_ns);
// What the frame's cells cost in the two orders the renderer weighs.
void CountOrders(StatsRecorder& recorder, size_t rows_order_bytes, size_t colour_order_bytes);
// A frame of `bytes` bytes (its status request included) handed to the line.
void CountWrite(StatsRecorder& recorder, size_t bytes, uint64_t rendered_ns);

// When set (only by a program that links a host in, never from outside),
// the figures are written to this descriptor as the host ends.
extern int g_stats_fd;
void WriteStatsIfAsked(const ShowStats& stats);

}  // namespace posix
