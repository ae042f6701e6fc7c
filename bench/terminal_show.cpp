// Plays the whole show into a pseudo-terminal, as a user's terminal would
// take it, and prints what it cost: first, on an unlimited line, bytes per
// darkening and for the show, frames drawn, render time per frame, each
// darkening's length against 64 frames of the 70.086 Hz clock, and CPU time
// against wall time; then a table over line rates and colour modes, the
// terminal reading the line at that rate: key to last byte, the viewer's
// worst lag, the frames skipped, whether the last screen is exact, and how
// soon a quit key ends the program on the slowest line. A terminal that
// reports its palette and takes changes of it is one of the colour modes.
// Beside the player's own figures, what its process cost counted from
// outside its code: its clock reads per frame, and in runs of their own its
// system calls.
//
// Not a test: the figures depend on the machine, and are printed, never
// judged by a pass or a fail.
#include <stdio.h>
#include <string.h>

#include "bench/terminal_play.h"
#include "console/emulated/machine/machine.h"

namespace {

using bench::kModes;
using bench::kOnePairPaletteMode;
using bench::kPaletteMode;
using bench::Mode;
using bench::PlayOnce;
using bench::Run;

const char* const kDarkeningNames[] = {"opening", "credit", "panel", "name", "number", "?", "?", "?"};

// The frames are the emulated display's that the show steps through, its
// retrace waits: every one is a darkening's step, and the reads per frame
// are those made inside the darkenings.
void ReportClockReads(const Run& run) {
    uint32_t frames = 0;
    for (uint32_t i = 0; i < run.stats.darkening_count; ++i) frames += run.stats.darkenings[i].steps;
    const bench::ProcessCounts& counts = run.counts;
    printf("  clock reads: %llu in the show; %llu in the darkenings, %.1f per frame over their %u retrace waits\n",
           static_cast<unsigned long long>(counts.clock_reads),
           static_cast<unsigned long long>(counts.clock_reads_in_frames),
           frames ? static_cast<double>(counts.clock_reads_in_frames) / frames : 0.0, frames);
}

void Report(const char* title, const Run& run) {
    const posix::ShowStats& s = run.stats;
    const double frame_ms = static_cast<double>(emu::FrameStartUs(64)) / 1000.0;
    printf("== %s (exit code %d)\n", title, run.exit_code);
    printf("  %-8s %10s %10s %9s %7s %7s %9s %9s %7s\n", "darkening", "length ms", "vs 913.2", "bytes", "frames",
           "steps", "by rows", "by colour", "ratio");
    for (uint32_t i = 0; i < s.darkening_count; ++i) {
        const posix::DarkeningStats& d = s.darkenings[i];
        const double length_ms = static_cast<double>(d.end_us - d.start_us) / 1000.0;
        // The cells as sent against the cheaper order over the whole darkening.
        const uint64_t cheaper = d.rows_order_bytes < d.colour_order_bytes ? d.rows_order_bytes : d.colour_order_bytes;
        printf("  %-9s %10.1f %+10.1f %9llu %7u %7u %9llu %9llu %7.2f\n", kDarkeningNames[i], length_ms,
               length_ms - frame_ms, static_cast<unsigned long long>(d.bytes), d.frames, d.steps,
               static_cast<unsigned long long>(d.rows_order_bytes),
               static_cast<unsigned long long>(d.colour_order_bytes),
               cheaper ? static_cast<double>(d.cells_sent_bytes) / static_cast<double>(cheaper) : 0.0);
    }
    printf("  whole show: %llu bytes written (%llu read by the terminal), %u writes, %u frames skipped\n",
           static_cast<unsigned long long>(s.bytes_written), static_cast<unsigned long long>(run.bytes_seen),
           s.frames_written, s.frames_skipped);
    printf("  render: %.1f us per frame on average, %.1f us at most, over %u frames\n",
           s.renders ? static_cast<double>(s.render_ns_total) / s.renders / 1000.0 : 0.0,
           static_cast<double>(s.render_ns_max) / 1000.0, s.renders);
    printf("  CPU: %.1f ms over %.1f ms of wall time: %.2f%% of one core\n", run.cpu_us / 1000.0,
           static_cast<double>(run.wall_us) / 1000.0, 100.0 * run.cpu_us / static_cast<double>(run.wall_us));
    ReportClockReads(run);
    printf(
        "  targets: panel darkening <= 160 KB in 24-bit colour, render <= 200 us, each darkening within "
        "+-15 ms, CPU <= 2%%; ratio (the cells as sent against the cheaper order "
        "over the darkening) <= 1.1\n");
}

// A run of its own, as the count holds up every system call a little.
void ReportSystemCalls(const Mode& mode, char* program) {
    const Run run = PlayOnce(mode, 0, false, program, true);
    const bench::ProcessCounts& counts = run.counts;
    printf("  system calls, %s, free line: %llu in the show (exit code %d):", mode.name,
           static_cast<unsigned long long>(counts.system_calls), run.exit_code);
    // The most made, most first.
    bool shown[bench::kSystemCallNumbers] = {};
    for (int place = 0; place < 6; ++place) {
        int most = -1;
        for (int number = 0; number < bench::kSystemCallNumbers; ++number)
            if (!shown[number] && counts.by_number[number] != 0 &&
                (most < 0 || counts.by_number[number] > counts.by_number[most]))
                most = number;
        if (most < 0) break;
        shown[most] = true;
        const char* name = bench::SystemCallName(most);
        if (name != nullptr)
            printf(" %s %llu", name, static_cast<unsigned long long>(counts.by_number[most]));
        else
            printf(" #%d %llu", most, static_cast<unsigned long long>(counts.by_number[most]));
    }
    printf("\n");
}

void ProcessCostTable(char* program) {
    printf(
        "== the player's process: every clock read its code makes (clock_gettime, defined over the C library's by "
        "the bench) and every system call (seccomp's user notification, each counted before the kernel carries "
        "it out)\n");
    ReportSystemCalls(kModes[0], program);
    ReportSystemCalls(kPaletteMode, program);
}

int RowsEqual(const Run& a, const Run& b) {
    int rows = 0;
    for (int row = 0; row < 25; ++row) {
        bool equal = true;
        for (int column = 0; column < 80; ++column) equal = equal && a.screen[row][column] == b.screen[row][column];
        rows += equal;
    }
    return rows;
}

double KeyToLastByteMs(const Run& run) { return static_cast<double>(run.last_byte_ns - run.key_ns) / 1e6; }

void QuitOnSlowLine(char* program) {
    const Run quit = PlayOnce(kModes[0], 3600, true, program);
    printf(
        "  quit key at the panel, 3,600 B/s, 24-bit: the program ended %.1f ms later "
        "(exit code %d; goal <= 1000 ms)\n",
        static_cast<double>(quit.exit_ns - quit.quit_ns) / 1e6, quit.exit_code);
}

void LineTableHead() {
    printf("== line rates: the terminal reads the line at the given rate; key pressed when the panel is complete\n");
    printf("  %-8s %-7s %12s %10s %10s %8s %8s %9s\n", "line B/s", "colours", "key-to-last", "vs free", "worst lag",
           "skipped", "bytes", "last scr");
}

void LineRows(const Mode& mode, char* program) {
    const uint32_t kRates[] = {3600, 14400, 115200, 0};
    {
        const Run free_run = PlayOnce(mode, 0, false, program);
        for (uint32_t rate : kRates) {
            const Run run = rate == 0 ? free_run : PlayOnce(mode, rate, false, program);
            char rate_text[16];
            snprintf(rate_text, sizeof rate_text, "%u", rate);
            printf("  %-8s %-7s %10.1f ms %+7.1f ms %7.1f ms %8u %8llu %6d/25\n", rate == 0 ? "free" : rate_text,
                   mode.name, KeyToLastByteMs(run), KeyToLastByteMs(run) - KeyToLastByteMs(free_run), run.worst_lag_ms,
                   run.stats.frames_skipped, static_cast<unsigned long long>(run.bytes_seen), RowsEqual(run, free_run));
        }
    }
}

void LineTable(char* program) {
    LineTableHead();
    for (const Mode& mode : kModes) LineRows(mode, program);
    printf("  goals: key-to-last within 28 ms of the free line; worst lag <= 300 ms at 3,600 B/s; last screen 25/25\n");
    QuitOnSlowLine(program);
}

}  // namespace

// With the argument "quit", only the quit key's case; with "palette", only
// the palette terminal's figures and rows.
int main(int argc, char** argv) {
    // Each line as it is made: the whole run takes minutes.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && strcmp(argv[1], "quit") == 0) {
        QuitOnSlowLine(argv[0]);
        return 0;
    }
    const bool palette_only = argc > 1 && strcmp(argv[1], "palette") == 0;
    if (!palette_only) {
        Report("24-bit colour (COLORTERM=truecolor)", PlayOnce(kModes[0], 0, false, argv[0]));
        Report("256 colours (TERM=xterm-256color)", PlayOnce(kModes[1], 0, false, argv[0]));
    }
    const Run palette_run = PlayOnce(kPaletteMode, 0, false, argv[0]);
    Report("the terminal's palette (it reports entries 0-15; 24-bit otherwise)", palette_run);
    // The opening dims the terminal's own 16 entries and foreground, step for
    // step, under the screen as found: apart from the show's own bytes.
    printf("  whole show less the opening's dimming of the screen as found: %llu bytes\n",
           static_cast<unsigned long long>(palette_run.stats.bytes_written - palette_run.stats.darkenings[0].bytes));
    printf("  targets in the palette: the panel's darkening <= 3.2 KB, the whole show <= 12 KB\n");
    Report("the terminal's palette, one entry an OSC 4 (the probe's second pair dropped)",
           PlayOnce(kOnePairPaletteMode, 0, false, argv[0]));
    if (palette_only) {
        LineTableHead();
        LineRows(kPaletteMode, argv[0]);
        return 0;
    }
    ProcessCostTable(argv[0]);
    LineTable(argv[0]);
    return 0;
}
