// Plays the whole show into a pseudo-terminal, as a user's terminal would
// take it, and prints what it cost: first, on an unlimited line, bytes per
// darkening and for the show, frames drawn, render time per frame, each
// darkening's length against 64 frames of the 70.086 Hz clock, and CPU time
// against wall time; then a table over line rates and colour modes, the
// terminal reading the line at that rate: key to last byte, the viewer's
// worst lag, the frames skipped, whether the last screen is exact, and how
// soon a quit key ends the program on the slowest line. A terminal that
// reports its palette and takes changes of it is one of the colour modes.
//
// Not a test: the figures depend on the machine, and are printed, never
// judged by a pass or a fail.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "console/emulated/machine.h"
#include "console/emulated/terminal/player.h"
#include "tests/terminal/palette_changes.h"
#include "tests/terminal/whole_strings.h"

namespace {

const char* const kDarkeningNames[] = {"opening", "credit", "panel", "name", "number", "?", "?", "?"};

uint64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void WriteFully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void OnOutput(const char* bytes, size_t length, void* user) { WriteFully(*static_cast<int*>(user), bytes, length); }

bool PanelComplete(VTermScreen* screen) {
    char text[16] = {};
    vterm_screen_get_text(screen, text, 11, VTermRect{19, 20, 1, 12});
    return strcmp(text, "`--------//") == 0;
}

struct Mode {
    const char* name;
    const char* term;
    const char* colorterm;
    bool answers_palette;  // the terminal reports its palette and takes OSC 4
};

const Mode kModes[] = {{"24-bit", "xterm-256color", "truecolor", false},
                       {"256", "xterm-256color", nullptr, false},
                       {"16", "xterm", nullptr, false},
                       {"palette", "xterm-256color", "truecolor", true}};
const Mode& kPaletteMode = kModes[3];

// The palette a palette terminal reports: entries 0-15, the foreground.
const char* const kPaletteAnswers[17] = {
    "rgb:0000/0000/0000", "rgb:cdcd/0000/0000", "rgb:0000/cdcd/0000", "rgb:cdcd/cdcd/0000", "rgb:0000/0000/eeee",
    "rgb:cdcd/0000/cdcd", "rgb:0000/cdcd/cdcd", "rgb:e5e5/e5e5/e5e5", "rgb:7f7f/7f7f/7f7f", "rgb:ffff/0000/0000",
    "rgb:0000/ffff/0000", "rgb:ffff/ffff/0000", "rgb:5c5c/5c5c/ffff", "rgb:ffff/0000/ffff", "rgb:0000/ffff/ffff",
    "rgb:ffff/ffff/ffff", "rgb:e5e5/e5e5/e5e5"};

struct PaletteTerminal {
    int master;
    VTerm* vt;
};

// libvterm neither answers OSC 4 and OSC 10 queries nor takes OSC 4
// changes: a palette terminal's part is played here.
int OnOsc(const char* command, size_t length, void* user) {
    if (length == static_cast<size_t>(-1)) return 1;
    const PaletteTerminal& terminal = *static_cast<PaletteTerminal*>(user);
    const std::string text(command, length);
    std::string answer;
    if (text.rfind("4;", 0) == 0 && text.back() == '?') {
        const int entry = atoi(text.c_str() + 2);
        if (entry >= 0 && entry < 16) answer = "\x1b]4;" + std::to_string(entry) + ";" + kPaletteAnswers[entry];
    } else if (text == "10;?") {
        answer = std::string("\x1b]10;") + kPaletteAnswers[16];
    } else {
        pty::TakeSetColours(terminal.vt, text);
    }
    if (!answer.empty()) {
        answer += "\x1b\\";
        WriteFully(terminal.master, answer.data(), answer.size());
    }
    return 1;
}
const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, nullptr, OnOsc, nullptr, nullptr};

struct ShownCell {
    uint32_t character;
    uint8_t fg[3], bg[3];
    bool operator==(const ShownCell&) const = default;
};

struct Run {
    terminal::PlayerStats stats;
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
};

// Reads the line at `rate` bytes per second (0: as fast as it comes); with
// `quit`, the quit key goes where the key would.
Run PlayOnce(const Mode& mode, uint32_t rate, bool quit, char* program) {
    int master, slave;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        perror("openpty");
        exit(1);
    }
    int stats_pipe[2];
    if (pipe(stats_pipe) != 0) exit(1);

    const uint64_t start_ns = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        close(master);
        close(stats_pipe[0]);
        setenv("TERM", mode.term, 1);
        if (mode.colorterm)
            setenv("COLORTERM", mode.colorterm, 1);
        else
            unsetenv("COLORTERM");
        terminal::g_stats_fd = stats_pipe[1];
        char* argv[] = {program, nullptr};
        terminal::PlayerMain(1, argv);
    }
    close(stats_pipe[1]);

    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, OnOutput, &master);
    VTermScreen* screen = vterm_obtain_screen(vt);
    PaletteTerminal palette_terminal{master, vt};
    if (mode.answers_palette) vterm_screen_set_unrecognised_fallbacks(screen, &kFallbacks, &palette_terminal);
    vterm_screen_reset(screen, 1);

    Run run{};
    // When each byte count was reached, for the frames' arrival.
    std::vector<std::pair<uint64_t, uint64_t>> arrivals;
    int status = 0;
    rusage usage{};
    // The line's rate as a bucket of bytes it may carry, filled at the rate
    // and holding at most 10 ms of it, so an idle line saves up nothing.
    double credit = 0;
    uint64_t credit_ns = start_ns;
    std::string unfed;
    for (;;) {
        const uint64_t now_ns = NowNs();
        size_t allowed = 65536;
        if (rate != 0) {
            const double most = rate / 100.0 > 16 ? rate / 100.0 : 16;
            credit += static_cast<double>(now_ns - credit_ns) * rate / 1e9;
            credit_ns = now_ns;
            if (credit > most) credit = most;
            allowed = static_cast<size_t>(credit);
        }
        bool read_any = false;
        if (allowed > 0) {
            pollfd readable{master, POLLIN, 0};
            if (poll(&readable, 1, rate == 0 ? 10 : 1) > 0) {
                char buffer[65536];
                const ssize_t n = read(master, buffer, allowed);
                if (n > 0) {
                    credit -= static_cast<double>(n);
                    read_any = true;
                    run.bytes_seen += static_cast<uint64_t>(n);
                    run.last_byte_ns = NowNs();
                    arrivals.push_back({run.bytes_seen, run.last_byte_ns});
                    unfed.append(buffer, static_cast<size_t>(n));
                    const size_t whole = pty::WholeStringsLength(unfed);
                    vterm_input_write(vt, unfed.data(), whole);
                    unfed.erase(0, whole);
                }
            }
        } else {
            usleep(1000);
        }
        if (run.key_ns == 0 && PanelComplete(screen)) {
            // The quit key (Ctrl-\\) instead of a key, where asked for.
            WriteFully(master, quit ? "\x1c" : " ", 1);
            run.key_ns = NowNs();
            if (quit) run.quit_ns = run.key_ns;
        }
        if (run.exit_ns == 0 && wait4(pid, &status, WNOHANG, &usage) == pid) run.exit_ns = NowNs();
        // After the end, what is left in the line is still read.
        if (run.exit_ns != 0 && !read_any && NowNs() - run.last_byte_ns > 300000000u) break;
    }
    run.wall_us = (run.exit_ns - start_ns) / 1000;
    run.cpu_us = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t got = 0;
    while (got < sizeof run.stats) {
        const ssize_t n = read(stats_pipe[0], reinterpret_cast<char*>(&run.stats) + got, sizeof run.stats - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != sizeof run.stats) {
        fprintf(stderr, "no figures from the player\n");
        exit(1);
    }
    // A frame reaches the viewer when the terminal has read its last byte.
    size_t at = 0;
    for (uint32_t i = 0; i < run.stats.frame_log_count; ++i) {
        const terminal::FrameRecord& frame = run.stats.frame_log[i];
        while (at < arrivals.size() && arrivals[at].first < frame.end_byte) ++at;
        if (at == arrivals.size()) break;
        const double lag_ms = static_cast<double>(arrivals[at].second - frame.rendered_ns) / 1e6;
        if (lag_ms > run.worst_lag_ms) run.worst_lag_ms = lag_ms;
    }
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            vterm_screen_convert_color_to_rgb(screen, &cell.fg);
            vterm_screen_convert_color_to_rgb(screen, &cell.bg);
            ShownCell& shown = run.screen[row][column];
            shown.character = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            // A blank's foreground cannot be seen.
            const bool blank = shown.character == ' ';
            shown.fg[0] = blank ? 0 : cell.fg.rgb.red;
            shown.fg[1] = blank ? 0 : cell.fg.rgb.green;
            shown.fg[2] = blank ? 0 : cell.fg.rgb.blue;
            shown.bg[0] = cell.bg.rgb.red;
            shown.bg[1] = cell.bg.rgb.green;
            shown.bg[2] = cell.bg.rgb.blue;
        }
    close(stats_pipe[0]);
    close(master);
    close(slave);
    vterm_free(vt);
    return run;
}

void Report(const char* title, const Run& run) {
    const terminal::PlayerStats& s = run.stats;
    const double frame_ms = static_cast<double>(emu::FrameStartUs(64)) / 1000.0;
    printf("== %s (exit code %d)\n", title, run.exit_code);
    printf("  %-8s %10s %10s %9s %7s %7s %9s %9s %7s\n", "darkening", "length ms", "vs 913.2", "bytes", "frames",
           "steps", "by rows", "by colour", "ratio");
    for (uint32_t i = 0; i < s.darkening_count; ++i) {
        const terminal::DarkeningStats& d = s.darkenings[i];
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
    printf(
        "  targets: panel darkening <= 160 KB in 24-bit colour, render <= 200 us, each darkening within "
        "+-15 ms, CPU <= 2%%; ratio (the cells as sent against the cheaper order "
        "over the darkening) <= 1.1\n");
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
    if (palette_only) {
        LineTableHead();
        LineRows(kPaletteMode, argv[0]);
        return 0;
    }
    LineTable(argv[0]);
    return 0;
}
