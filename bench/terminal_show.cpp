// Plays the whole show into a pseudo-terminal, as a user's terminal would
// take it, and prints what it cost: bytes per darkening and for the show,
// frames drawn, render time per frame, each darkening's length against 64
// frames of the 70.086 Hz clock, and CPU time against wall time.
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

#include "console/emulated/machine.h"
#include "console/emulated/terminal/player.h"

namespace {

const char* const kDarkeningNames[] = {"opening", "credit", "panel", "name", "number", "?", "?", "?"};

uint64_t NowUs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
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

struct Run {
    terminal::PlayerStats stats;
    uint64_t wall_us;
    double cpu_us;
    int exit_code;
    uint64_t bytes_seen;
};

Run PlayOnce(const char* term, const char* colorterm, char* program) {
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

    const uint64_t start_us = NowUs();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        close(master);
        close(stats_pipe[0]);
        setenv("TERM", term, 1);
        if (colorterm)
            setenv("COLORTERM", colorterm, 1);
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
    vterm_screen_reset(screen, 1);

    Run run{};
    bool key_sent = false;
    int status = 0;
    rusage usage{};
    for (;;) {
        pollfd readable{master, POLLIN, 0};
        if (poll(&readable, 1, 10) > 0) {
            char buffer[65536];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.bytes_seen += static_cast<uint64_t>(n);
                vterm_input_write(vt, buffer, static_cast<size_t>(n));
            }
        }
        if (!key_sent && PanelComplete(screen)) {
            WriteFully(master, " ", 1);
            key_sent = true;
        }
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    }
    run.wall_us = NowUs() - start_us;
    run.cpu_us = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (read(stats_pipe[0], &run.stats, sizeof run.stats) != static_cast<ssize_t>(sizeof run.stats)) {
        fprintf(stderr, "no figures from the player\n");
        exit(1);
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
    printf("  %-8s %10s %10s %9s %7s %7s\n", "darkening", "length ms", "vs 913.2", "bytes", "frames", "steps");
    for (uint32_t i = 0; i < s.darkening_count; ++i) {
        const terminal::DarkeningStats& d = s.darkenings[i];
        const double length_ms = static_cast<double>(d.end_us - d.start_us) / 1000.0;
        printf("  %-9s %10.1f %+10.1f %9llu %7u %7u\n", kDarkeningNames[i], length_ms, length_ms - frame_ms,
               static_cast<unsigned long long>(d.bytes), d.frames, d.steps);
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
        "+-15 ms, CPU <= 2%%\n");
}

}  // namespace

int main(int, char** argv) {
    Report("24-bit colour (COLORTERM=truecolor)", PlayOnce("xterm-256color", "truecolor", argv[0]));
    Report("256 colours (TERM=xterm-256color)", PlayOnce("xterm-256color", nullptr, argv[0]));
    return 0;
}
