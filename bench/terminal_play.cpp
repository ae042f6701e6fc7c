// The show played into a pseudo-terminal: the player forked onto its slave
// end, libvterm reading the master end at the line's rate.
#include "bench/terminal_play.h"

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

#include "tests/player/palette_changes.h"
#include "tests/player/whole_strings.h"

namespace bench {
namespace {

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

}  // namespace

const Mode kModes[4] = {{"24-bit", "xterm-256color", "truecolor", false},
                        {"256", "xterm-256color", nullptr, false},
                        {"16", "xterm", nullptr, false},
                        {"palette", "xterm-256color", "truecolor", true}};
const Mode& kPaletteMode = kModes[3];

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
        posix::g_stats_fd = stats_pipe[1];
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
        const posix::FrameRecord& frame = run.stats.frame_log[i];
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

}  // namespace bench
