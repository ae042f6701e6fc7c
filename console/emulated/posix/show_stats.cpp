// Counting what a host writes and how long it renders, per darkening.
#include "console/emulated/posix/show_stats.h"

#include "console/emulated/posix/write_all.h"

namespace posix {

int g_stats_fd = -1;

void CountRetraceWait(StatsRecorder& r, uint64_t now_us) {
    if (!r.in_darkening) {
        r.in_darkening = true;
        // While a darkening is open, darkening_count is the index of its slot; it is raised only
        // when the darkening ends.
        DarkeningStats& darkening = r.stats.darkenings[r.stats.darkening_count];
        darkening = DarkeningStats{};
        darkening.start_us = now_us;
    }
    ++r.stats.darkenings[r.stats.darkening_count].steps;
}

void CountRetracePassed(StatsRecorder& r, uint64_t now_us) { r.last_retrace_us = now_us; }

void EndDarkening(StatsRecorder& r) {
    if (!r.in_darkening) return;
    r.in_darkening = false;
    r.stats.darkenings[r.stats.darkening_count].end_us = r.last_retrace_us;
    // The count stops at kMaxDarkenings - 1, so as an index it stays inside the array.
    if (r.stats.darkening_count + 1 < kMaxDarkenings) ++r.stats.darkening_count;
}

void CountFrameSkipped(StatsRecorder& r) { ++r.stats.frames_skipped; }

void CountRender(StatsRecorder& r, size_t bytes, uint64_t render_ns) {
    if (bytes == 0) return;
    r.stats.render_ns_total += render_ns;
    if (render_ns > r.stats.render_ns_max) r.stats.render_ns_max = render_ns;
    ++r.stats.renders;
}

void CountOrders(StatsRecorder& r, size_t rows_order_bytes, size_t colour_order_bytes) {
    if (!r.in_darkening) return;
    DarkeningStats& darkening = r.stats.darkenings[r.stats.darkening_count];
    darkening.rows_order_bytes += rows_order_bytes;
    darkening.colour_order_bytes += colour_order_bytes;
    // Chosen frame by frame, so the sum can be below both totals: frames of 100 against 80 and 50
    // against 90 add 80 and 50, 130 in all, where the totals are 150 and 170.
    darkening.cells_sent_bytes += rows_order_bytes < colour_order_bytes ? rows_order_bytes : colour_order_bytes;
}

void CountWrite(StatsRecorder& r, size_t bytes, uint64_t rendered_ns) {
    r.stats.bytes_written += bytes;
    ++r.stats.frames_written;
    // bytes_written already includes this frame, so the record holds the position just past it: 40
    // query bytes and a first frame of 100 give 140. A full log takes no more records, while the
    // totals go on.
    if (r.stats.frame_log_count < kFrameLogSize)
        r.stats.frame_log[r.stats.frame_log_count++] = {r.stats.query_bytes + r.stats.bytes_written, rendered_ns};
    if (r.in_darkening) {
        DarkeningStats& darkening = r.stats.darkenings[r.stats.darkening_count];
        darkening.bytes += bytes;
        ++darkening.frames;
    }
}

void WriteStatsIfAsked(const ShowStats& stats) {
    // The struct goes out as it lies in memory, padding included, so a reader must share its exact
    // layout.
    if (g_stats_fd >= 0) WriteAll(g_stats_fd, reinterpret_cast<const char*>(&stats), sizeof stats, false);
}

}  // namespace posix
