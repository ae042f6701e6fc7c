// The host of the emulated PC on a real terminal: the monotonic clock as the
// frame clock, /dev/tty in raw mode as screen and keyboard, and the signals a
// terminal raises standing in for Ctrl-Break.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "console/emulated/host.h"
#include "console/emulated/machine.h"
#include "console/emulated/runtime_state.h"
#include "console/emulated/terminal/colour.h"
#include "console/emulated/terminal/key_decoder.h"
#include "console/emulated/terminal/player.h"
#include "console/emulated/terminal/render.h"
#include "console/emulated/terminal/terminfo.h"
#include "presentation/presentation.h"

namespace terminal {

int g_stats_fd = -1;

namespace {

// A terminal sends a key's escape sequence in one burst; an ESC with nothing
// behind it for this long was the Escape key.
constexpr int kSequenceTimeoutMs = 50;
// How long the terminal may take to answer the start-up queries. Terminals
// answer the device attributes query last and nearly all answer it, so the
// wait usually ends with that answer, long before this.
constexpr uint64_t kQueryTimeoutUs = 250000;
// After a break, how long one write may wait for a terminal that takes
// nothing before the terminal is taken as gone: the break must end the
// program even when the terminal has stopped reading.
constexpr uint64_t kBreakWriteTimeoutNs = 1000000000;

// Palette entries 1-15 of the terminal and its default foreground (index
// 16), on the 0-63 scale, for dimming the screen as found.
constexpr int kPaletteSlots = 17;
constexpr int kForegroundSlot = 16;

volatile sig_atomic_t g_break_signalled = 0;
volatile sig_atomic_t g_resized = 0;

void OnBreakSignal(int) { g_break_signalled = 1; }
void OnResizeSignal(int) { g_resized = 1; }

const int kBreakSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

struct Host {
    int tty = -1;
    termios saved{};
    bool saved_valid = false;
    bool restored = false;
    bool output_failed = false;
    bool input_gone = false;
    uint64_t epoch_ns = 0;

    View view;
    KeyDecoder decoder;
    std::string frame;

    // Start-up answers.
    bool attributes_asked = false;
    bool attributes_answered = false;
    bool cursor_reported = false;
    uint16_t cursor_row = 1;
    uint16_t cursor_column = 1;
    bool synchronized_output = false;

    emu::Rgb6 palette[kPaletteSlots];
    bool palette_known[kPaletteSlots];
    emu::Rgb6 palette_sent[kPaletteSlots];
    bool palette_touched = false;
    bool palette_reset = false;
    uint32_t opening_retrace_waits = 0;
    bool type_ahead_discarded = false;
    bool break_taken = false;

    bool in_darkening = false;
    uint64_t last_retrace_us = 0;
    PlayerStats stats{};

    std::string command_tail;
    std::string program_path;
};

Host g_host;

uint64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t NowUs() { return (MonotonicNs() - g_host.epoch_ns) / 1000; }

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kBreakSignals) sigaddset(&set, signal_number);
    sigaddset(&set, SIGWINCH);
    return set;
}

// A signal that was ignored when the program started (nohup, a background
// job of a non-interactive shell) stays ignored.
void InstallSignalHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_mask = HandledSignals();
    action.sa_flags = 0;  // no SA_RESTART: waits must wake to see the flag
    for (int signal_number : kBreakSignals) {
        struct sigaction old;
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        action.sa_handler = OnBreakSignal;
        sigaction(signal_number, &action, nullptr);
    }
    action.sa_handler = OnResizeSignal;
    sigaction(SIGWINCH, &action, nullptr);
}

bool BreakSignalled() { return g_break_signalled || g_host.break_taken; }

// Remaining milliseconds to a deadline, rounded up so a poll never wakes
// just before it.
int MillisecondsUntil(uint64_t deadline_ns) {
    const uint64_t now_ns = MonotonicNs();
    return now_ns >= deadline_ns ? 0 : static_cast<int>((deadline_ns - now_ns) / 1000000 + 1);
}

// The whole buffer or an error: a partial write is carried on from where it
// stopped, so no escape sequence is ever left half-written. Once a break has
// been signalled the wait is bounded instead, and the terminal, no longer
// blocking, cannot hold a write past it; a half-written frame then no longer
// matters, as nothing more is drawn.
int WriteAll(int fd, const char* bytes, size_t length) {
    uint64_t give_up_ns = 0;
    while (length > 0) {
        if (give_up_ns == 0 && BreakSignalled()) {
            give_up_ns = MonotonicNs() + kBreakWriteTimeoutNs;
            // Only the player's own open of the terminal: a shared
            // descriptor would stay non-blocking for the shell.
            if (fd == g_host.tty) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        const ssize_t written = write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        const bool blocked = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!blocked && !(written < 0 && errno == EINTR)) return written < 0 ? errno : EIO;
        if (give_up_ns != 0) {
            const int remaining_ms = MillisecondsUntil(give_up_ns);
            if (remaining_ms == 0) return ETIMEDOUT;
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, remaining_ms);
        } else if (blocked) {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, -1);
        }
    }
    return 0;
}

// A failed write is the pending I/O result, its errno the code; after one
// the terminal is taken as gone and nothing more is sent to it.
void WriteToTerminal(const std::string& bytes) {
    if (g_host.output_failed || bytes.empty()) return;
    const int error = WriteAll(g_host.tty, bytes.data(), bytes.size());
    if (error != 0) {
        g_host.output_failed = true;
        // A terminal that stopped reading after a break is not an I/O error:
        // the break alone ends the program.
        if (error != ETIMEDOUT && emu::g_run_time.io_result == 0)
            emu::g_run_time.io_result = static_cast<uint16_t>(error > 255 ? 255 : error);
        return;
    }
    g_host.stats.bytes_written += bytes.size();
    ++g_host.stats.frames_written;
    if (g_host.in_darkening) {
        DarkeningStats& darkening = g_host.stats.darkenings[g_host.stats.darkening_count];
        darkening.bytes += bytes.size();
        ++darkening.frames;
    }
}

void TerminalSize(uint16_t& columns, uint16_t& rows) {
    winsize size;
    memset(&size, 0, sizeof size);
    if (ioctl(g_host.tty, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        columns = emu::kColumns;
        rows = emu::kRows;
        return;
    }
    columns = size.ws_col;
    rows = size.ws_row;
}

void TakeResize() {
    if (!g_resized) return;
    g_resized = 0;
    uint16_t columns;
    uint16_t rows;
    TerminalSize(columns, rows);
    ResizeView(g_host.view, columns, rows);
}

bool InOpening() { return !g_host.view.owned && emu::g_machine.mode_sets == g_host.view.mode_sets_at_start; }

void AppendPaletteEntry(std::string& out, int slot, emu::Rgb6 colour) {
    const Rgb8 rgb = Rgb8FromDac(colour);
    char sequence[40];
    const int length =
        slot == kForegroundSlot
            ? snprintf(sequence, sizeof sequence, "\x1b]10;rgb:%02x/%02x/%02x\x1b\\", rgb.red, rgb.green, rgb.blue)
            : snprintf(sequence, sizeof sequence, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", slot, rgb.red, rgb.green,
                       rgb.blue);
    out.append(sequence, static_cast<size_t>(length));
}

// The terminal's own colours take the same steps as the emulated palette:
// one down per non-zero component on the 0-63 scale per retrace.
void StepTerminalPalette() {
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        if (!g_host.palette_known[slot]) continue;
        emu::Rgb6& c = g_host.palette[slot];
        if (c.red > 0) --c.red;
        if (c.green > 0) --c.green;
        if (c.blue > 0) --c.blue;
    }
}

void AppendPaletteChanges(std::string& out) {
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        if (!g_host.palette_known[slot] || g_host.palette[slot] == g_host.palette_sent[slot]) continue;
        AppendPaletteEntry(out, slot, g_host.palette[slot]);
        g_host.palette_sent[slot] = g_host.palette[slot];
        g_host.palette_touched = true;
    }
}

const char kPaletteResetSequences[] = "\x1b]104\x1b\\\x1b]110\x1b\\";

void Present() {
    TakeResize();
    if (g_host.output_failed) return;
    if (g_host.palette_touched && !g_host.palette_reset && !InOpening()) {
        // Reset once the clear that ends the opening has taken the old
        // content away, so it never flashes back in full colour.
        g_host.view.after_clear = kPaletteResetSequences;
        g_host.palette_reset = true;
    }
    const uint64_t start_ns = MonotonicNs();
    RenderFrame(g_host.view, g_host.frame);
    const uint64_t render_ns = MonotonicNs() - start_ns;
    if (!g_host.frame.empty()) {
        g_host.stats.render_ns_total += render_ns;
        if (render_ns > g_host.stats.render_ns_max) g_host.stats.render_ns_max = render_ns;
        ++g_host.stats.renders;
    }
    WriteToTerminal(g_host.frame);
    g_host.frame.clear();
}

void EndDarkening() {
    if (!g_host.in_darkening) return;
    g_host.in_darkening = false;
    g_host.stats.darkenings[g_host.stats.darkening_count].end_us = g_host.last_retrace_us;
    if (g_host.stats.darkening_count + 1 < sizeof g_host.stats.darkenings / sizeof g_host.stats.darkenings[0])
        ++g_host.stats.darkening_count;
}

// Sleeps to an absolute time on the monotonic clock, so that waits never
// add up drift. A resize meanwhile is drawn at once.
void SleepUntilUs(uint64_t time_us) {
    const uint64_t deadline_ns = g_host.epoch_ns + time_us * 1000;
    timespec deadline;
    deadline.tv_sec = static_cast<time_t>(deadline_ns / 1000000000ull);
    deadline.tv_nsec = static_cast<long>(deadline_ns % 1000000000ull);
    for (;;) {
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        if (result != EINTR) return;
        if (g_resized) Present();
    }
}

void TakeBreakSignal() {
    if (!g_break_signalled) return;
    g_break_signalled = 0;
    g_host.break_taken = true;
    emu::RaiseCtrlBreak();
}

uint8_t SixBits(uint16_t value16) { return static_cast<uint8_t>((uint32_t{value16} * 63 + 32767) / 65535); }

// Returns whether a key reached the machine.
bool TakeEvents(const InputEvents& events) {
    bool key = false;
    for (uint8_t i = 0; i < events.count; ++i) {
        const InputEvent& event = events.items[i];
        switch (event.kind) {
            case InputKind::kKey:
                emu::DeliverKeystroke(event.keystroke);
                key = true;
                break;
            case InputKind::kCursorReport:
                g_host.cursor_reported = true;
                g_host.cursor_row = event.row;
                g_host.cursor_column = event.column;
                break;
            case InputKind::kModeReport:
                // 1 set, 2 reset, 3 permanently set: the mode exists.
                if (event.mode == 2026 && event.mode_value >= 1 && event.mode_value <= 3)
                    g_host.synchronized_output = true;
                break;
            case InputKind::kDeviceAttributes: g_host.attributes_answered = true; break;
            case InputKind::kPaletteReply:
            case InputKind::kForegroundReply: {
                const int slot = event.kind == InputKind::kForegroundReply ? kForegroundSlot : event.palette_index;
                // Only answers to what was asked, and only before the opening
                // has begun to dim.
                if (slot < 1 || slot >= kPaletteSlots || g_host.opening_retrace_waits > 0) break;
                const emu::Rgb6 colour{SixBits(event.rgb16[0]), SixBits(event.rgb16[1]), SixBits(event.rgb16[2])};
                g_host.palette[slot] = colour;
                g_host.palette_sent[slot] = colour;
                g_host.palette_known[slot] = true;
                break;
            }
            case InputKind::kStatusReport:
            case InputKind::kFeatureReport:
            case InputKind::kIgnored: break;
        }
    }
    return key;
}

// Reads the terminal byte by byte until the device attributes reply is
// complete or the deadline has passed. Replies sit in the input queue ahead
// of keys typed after them, so stopping the moment that reply is complete
// leaves those keys where they are.
void ReadRepliesUntil(uint64_t deadline_ns) {
    while (g_host.attributes_asked && !g_host.attributes_answered && !g_host.input_gone) {
        const int remaining_ms = MillisecondsUntil(deadline_ns);
        if (remaining_ms == 0) return;
        pollfd readable{g_host.tty, POLLIN, 0};
        const int ready = poll(&readable, 1, remaining_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        uint8_t byte;
        const ssize_t count = read(g_host.tty, &byte, 1);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) {
            g_host.input_gone = true;
            return;
        }
        InputEvents events{};
        FeedInputByte(g_host.decoder, byte, events);
        TakeEvents(events);
    }
}

// Asks the terminal where its cursor stands, whether it knows synchronized
// output and, unless it is known to print them, what its colours are; the
// device attributes query goes last, as its answer closes the batch.
void QueryTerminal(const char* term_name) {
    std::string queries = "\x1b[6n\x1b[?2026$p";
    const bool prints_osc = term_name != nullptr && strncmp(term_name, "linux", 5) == 0;
    if (!prints_osc) {
        for (int slot = 1; slot < kForegroundSlot; ++slot) {
            char query[16];
            const int length = snprintf(query, sizeof query, "\x1b]4;%d;?\x1b\\", slot);
            queries.append(query, static_cast<size_t>(length));
        }
        queries += "\x1b]10;?\x1b\\";
    }
    queries += "\x1b[c";
    if (WriteAll(g_host.tty, queries.data(), queries.size()) != 0) return;
    g_host.decoder.cursor_report_expected = true;
    g_host.attributes_asked = true;
    // Keys typed before the replies came are read on the way to them and
    // become type-ahead; a terminal offers no way to push them back (short
    // of TIOCSTI), so only keys typed after the replies stay for the shell.
    ReadRepliesUntil(MonotonicNs() + kQueryTimeoutUs * 1000);
    // A slow link's reports still come, and are read at the panel's wait at
    // the latest; only the form a key can take stops counting as one.
    g_host.decoder.cursor_report_late = true;
}

void EnterRawMode() {
    termios raw = g_host.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // ISIG stays on for the quit key, which becomes Ctrl-Break; Ctrl-C and
    // Ctrl-Z are keys like any other, as on the PC.
    raw.c_lflag |= ISIG;
    // The kernel's flush on the quit key could cut a frame mid-escape on a
    // serial line or the console; the break throws the type-ahead away itself.
    raw.c_lflag |= NOFLSH;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start are type-ahead.
    while (tcsetattr(g_host.tty, TCSADRAIN, &raw) != 0 && errno == EINTR) {
    }
}

// Every way out passes here once: the screen's last state drawn, attributes
// and palette back to the terminal's own, the cursor shown, the settings
// put back exactly as found.
void RestoreTerminal() {
    if (g_host.restored || g_host.tty < 0) return;
    g_host.restored = true;
    // Replies the terminal sent after the start-up wait gave up are still
    // queued when a key typed early ended the panel's wait; left there they
    // would reach the shell. Keys read on the way to them were typed before
    // the terminal answered and cannot be given back (that would take
    // TIOCSTI). A break has thrown the queue away already.
    if (!g_host.type_ahead_discarded && !g_host.output_failed) ReadRepliesUntil(MonotonicNs() + kQueryTimeoutUs * 1000);
    TakeResize();
    if (!g_host.output_failed) {
        RenderExit(g_host.view, g_host.frame);
        if (g_host.palette_touched && !g_host.palette_reset) g_host.frame += kPaletteResetSequences;
        WriteToTerminal(g_host.frame);
        g_host.frame.clear();
    }
    // Output that will never drain must not hold the settings back.
    const int when = g_host.output_failed ? TCSANOW : TCSADRAIN;
    if (g_host.saved_valid)
        while (tcsetattr(g_host.tty, when, &g_host.saved) != 0 && errno == EINTR) {
        }
    close(g_host.tty);
    g_host.tty = -1;
}

std::string OwnPath(const char* argv0) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) return std::string(path, static_cast<size_t>(length));
    return argv0 != nullptr ? std::string(argv0) : std::string();
}

[[noreturn]] void NoTerminal(const char* what) {
    fprintf(stderr, "mireway: no terminal to play on (%s: %s)\n", what, strerror(errno));
    exit(1);
}

}  // namespace

void PlayerMain(int argc, char** argv) {
    InstallSignalHandlers();

    // The show goes to the controlling terminal itself, so redirected
    // standard input and output take none of it.
    g_host.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_host.tty < 0) NoTerminal("/dev/tty");
    if (tcgetattr(g_host.tty, &g_host.saved) != 0) NoTerminal("/dev/tty settings");
    g_host.saved_valid = true;
    EnterRawMode();

    const char* term_name = getenv("TERM");
    const TerminfoColours terminfo = LookUpTerminfoColours(term_name, g_host.tty);
    const TerminalDescription description{getenv("COLORTERM"),   term_name,    getenv("TERM_PROGRAM"),
                                          getenv("VTE_VERSION"), terminfo.rgb, terminfo.colours};
    const ColourMode mode = ChooseColourMode(description);

    emu::PowerOn();
    emu::ResetRunTime();
    ResetDecoder(g_host.decoder);
    QueryTerminal(term_name);

    // The command tail as DOS would have it: the arguments joined by single
    // blanks, split again by the run time's own rules.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (i > 1) g_host.command_tail += ' ';
        g_host.command_tail += argv[i];
    }
    g_host.program_path = OwnPath(argc > 0 ? argv[0] : nullptr);
    emu::g_run_time.command_tail = reinterpret_cast<const uint8_t*>(g_host.command_tail.data());
    emu::g_run_time.command_tail_length = g_host.command_tail.size();
    emu::g_run_time.program_path = g_host.program_path.c_str();

    // The screen as found is the terminal's; the machine knows only where
    // its cursor stands. Found below the machine's 25 rows, the cursor takes
    // the machine's last row, and the machine's rows move down to meet it.
    int found_row_offset = 0;
    if (g_host.cursor_reported) {
        const uint16_t column = g_host.cursor_column < 1 ? 1 : g_host.cursor_column;
        const uint16_t row = g_host.cursor_row < 1 ? 1 : g_host.cursor_row;
        emu::g_machine.cursor_column = static_cast<uint8_t>((column > emu::kColumns ? emu::kColumns : column) - 1);
        emu::g_machine.cursor_row = static_cast<uint8_t>((row > emu::kRows ? emu::kRows : row) - 1);
        found_row_offset = row - 1 - emu::g_machine.cursor_row;
    }
    uint16_t columns;
    uint16_t rows;
    TerminalSize(columns, rows);
    StartView(g_host.view, mode, g_host.synchronized_output, columns, rows, found_row_offset);

    g_host.epoch_ns = MonotonicNs();
    RunBoardAd();
}

}  // namespace terminal

namespace emu {

using terminal::g_host;

uint64_t HostNowUs() { return terminal::NowUs(); }

void HostWaitUntilUs(uint64_t time_us, WaitKind kind) {
    if (kind == WaitKind::kRetrace) {
        if (!g_host.in_darkening) {
            g_host.in_darkening = true;
            terminal::DarkeningStats& darkening = g_host.stats.darkenings[g_host.stats.darkening_count];
            darkening = terminal::DarkeningStats{};
            darkening.start_us = terminal::NowUs();
        }
        ++g_host.stats.darkenings[g_host.stats.darkening_count].steps;
        if (terminal::InOpening()) {
            // The first retrace of the opening comes before its first step.
            if (g_host.opening_retrace_waits++ > 0) terminal::StepTerminalPalette();
        }
        // A frame drawn after its retrace has passed would only delay the
        // next one: the view skips it, the palette's steps go on.
        if (terminal::NowUs() < time_us) {
            if (terminal::InOpening() && !g_host.output_failed) terminal::AppendPaletteChanges(g_host.frame);
            terminal::Present();
        } else {
            ++g_host.stats.frames_skipped;
        }
    } else {
        terminal::EndDarkening();
        terminal::Present();
    }
    terminal::SleepUntilUs(time_us);
    if (kind == WaitKind::kRetrace) g_host.last_retrace_us = terminal::NowUs();
    terminal::TakeBreakSignal();
}

// The terminal's input queue is the keyboard buffer: keys stay there until
// the key wait reads one, byte by byte, so that whatever follows that key is
// left for the shell, as DOS leaves the rest of its buffer for its prompt.
void HostWaitForKeystroke() {
    terminal::EndDarkening();
    const sigset_t handled = terminal::HandledSignals();
    for (;;) {
        sigset_t unblocked;
        sigprocmask(SIG_BLOCK, &handled, &unblocked);
        if (terminal::g_break_signalled || terminal::g_resized || g_host.input_gone) {
            sigprocmask(SIG_SETMASK, &unblocked, nullptr);
            if (terminal::g_resized) terminal::Present();
            if (g_host.input_gone) {
                // A terminal that hung up sends no more keys: the wait can
                // only end the way a hang-up signal would end it.
                terminal::g_break_signalled = 1;
            }
            if (terminal::g_break_signalled) {
                terminal::TakeBreakSignal();
                return;
            }
            continue;
        }
        // Signals can arrive only inside ppoll, so none slips in between the
        // test above and the wait.
        pollfd readable{g_host.tty, POLLIN, 0};
        timespec sequence_timeout{0, terminal::kSequenceTimeoutMs * 1000000L};
        const bool pending = terminal::DecoderPending(g_host.decoder);
        const int ready = ppoll(&readable, 1, pending ? &sequence_timeout : nullptr, &unblocked);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        if (ready < 0) continue;
        terminal::InputEvents events{};
        if (ready == 0) {
            terminal::ResolvePendingInput(g_host.decoder, events);
            if (terminal::TakeEvents(events)) return;
            continue;
        }
        uint8_t byte;
        const ssize_t count = read(g_host.tty, &byte, 1);
        if (count == 1) {
            terminal::FeedInputByte(g_host.decoder, byte, events);
            if (terminal::TakeEvents(events)) return;
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            g_host.input_gone = true;
        }
    }
}

void HostPollInput() { terminal::TakeBreakSignal(); }

void HostDiscardTypeAhead() {
    g_host.type_ahead_discarded = true;
    if (g_host.tty >= 0) tcflush(g_host.tty, TCIFLUSH);
    const bool expected = g_host.decoder.cursor_report_expected;
    const bool late = g_host.decoder.cursor_report_late;
    terminal::ResetDecoder(g_host.decoder);
    g_host.decoder.cursor_report_expected = expected;
    g_host.decoder.cursor_report_late = late;
}

void HostPresent() {
    terminal::EndDarkening();
    terminal::Present();
}

// The report follows the terminal's restoration, as on DOS it follows the
// console's close.
void HostWriteStandardOutput(const char* bytes, size_t length) {
    terminal::RestoreTerminal();
    terminal::WriteAll(STDOUT_FILENO, bytes, length);
}

void HostExit(uint8_t exit_code) {
    terminal::EndDarkening();
    terminal::RestoreTerminal();
    if (terminal::g_stats_fd >= 0)
        terminal::WriteAll(terminal::g_stats_fd, reinterpret_cast<const char*>(&g_host.stats), sizeof g_host.stats);
    exit(exit_code);
}

}  // namespace emu
