// The show played into a pseudo-terminal: the player forked onto its slave
// end, libvterm reading the master end at the line's rate.
#include "bench/terminal_play.h"

#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/emulated/hosts/player/host_state.h"
#include "far_terminal.h"

namespace bench {
namespace {

// The player runs in a forked child with the pseudo-terminal's slave as its controlling terminal,
// while a far terminal reads the master. PlayOnce polls until the panel is complete, sends one
// key, and goes on until the child has been reaped and the line has been quiet for 300 ms. Only
// then does it stop the reading, take the player's own figures from a pipe, match them against the
// arrival times and copy the final screen into the Run.
bool PanelComplete(farterm::Terminal& terminal) { return farterm::RowText(terminal, 20, 2, 12) == "`--------//"; }

// Takes the lock because PlayOnce asks for this while the reading is still going on.
uint64_t LastByteNs(farterm::Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    return terminal.last_byte_ns;
}

}  // namespace

// The first and last modes give the player the same environment; they differ only in whether the
// far terminal answers palette queries. A null colorterm means COLORTERM is unset, so none is
// inherited from the caller's shell.
const Mode kModes[4] = {{"24-bit", "xterm-256color", "truecolor", false},
                        {"256", "xterm-256color", nullptr, false},
                        {"16", "xterm", nullptr, false},
                        {"palette", "xterm-256color", "truecolor", true}};
// Bound by position: the palette mode has to stay the fourth entry.
const Mode& kPaletteMode = kModes[3];
const Mode kOnePairPaletteMode = {"palette, 1 pair", "xterm-256color", "truecolor", true, true};

// Reads the line at `rate` bytes per second (0: as fast as it comes); with
// `quit`, the quit key goes where the key would.
Run PlayOnce(const Mode& mode, uint32_t rate, bool quit, char* program, bool count_system_calls) {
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

    ProcessCounter counter;
    PrepareCounting(counter, count_system_calls);
    const uint64_t start_ns = farterm::NowNs();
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
        posix::g_stats_fd = stats_pipe[1];
        char* argv[] = {program, nullptr};
        // The frames are the darkenings' retrace waits, as the host's
        // figures mark them.
        CountFromHere(counter, &terminal::g_host.figures.in_darkening);
        terminal::PlayerMain(1, argv);
    }
    close(stats_pipe[1]);
    StartCounting(counter);

    farterm::Options options;
    if (mode.answers_palette) options.replies.palette = farterm::kXtermPalette;
    options.replies.takes_first_pair_only = mode.takes_first_pair_only;
    options.read_bytes_per_second = rate;
    farterm::Terminal far;
    farterm::Open(far, options, master);
    farterm::StartReading(far);

    Run run{};
    int status = 0;
    rusage usage{};
    for (;;) {
        if (run.key_ns == 0 && PanelComplete(far)) {
            // The quit key (Ctrl-\\) instead of a key, where asked for.
            farterm::Send(far, quit ? "\x1c" : " ");
            run.key_ns = farterm::NowNs();
            if (quit) run.quit_ns = run.key_ns;
        }
        if (run.exit_ns == 0 && wait4(pid, &status, WNOHANG, &usage) == pid) run.exit_ns = farterm::NowNs();
        // After the end, what is left in the line is still read.
        if (run.exit_ns != 0 && farterm::NowNs() - LastByteNs(far) > 300000000u) break;
        usleep(1000);
    }
    farterm::StopReading(far);
    run.counts = FinishCounting(counter);
    run.bytes_seen = far.output.size();
    run.last_byte_ns = far.last_byte_ns;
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
    const std::vector<farterm::Arrival>& arrivals = far.arrivals;
    size_t at = 0;
    for (uint32_t i = 0; i < run.stats.frame_log_count; ++i) {
        const posix::FrameRecord& frame = run.stats.frame_log[i];
        while (at < arrivals.size() && arrivals[at].bytes < frame.end_byte) ++at;
        if (at == arrivals.size()) break;
        const double lag_ms = static_cast<double>(arrivals[at].at_ns - frame.rendered_ns) / 1e6;
        if (lag_ms > run.worst_lag_ms) run.worst_lag_ms = lag_ms;
    }
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const farterm::Cell cell = farterm::CellAt(far, row + 1, column + 1);
            ShownCell& shown = run.screen[row][column];
            shown.character = cell.character;
            // A blank's foreground cannot be seen.
            const bool blank = shown.character == ' ';
            shown.fg[0] = static_cast<uint8_t>(blank ? 0 : cell.foreground.red);
            shown.fg[1] = static_cast<uint8_t>(blank ? 0 : cell.foreground.green);
            shown.fg[2] = static_cast<uint8_t>(blank ? 0 : cell.foreground.blue);
            shown.bg[0] = static_cast<uint8_t>(cell.background.red);
            shown.bg[1] = static_cast<uint8_t>(cell.background.green);
            shown.bg[2] = static_cast<uint8_t>(cell.background.blue);
        }
    close(stats_pipe[0]);
    close(master);
    close(slave);
    return run;
}

}  // namespace bench
