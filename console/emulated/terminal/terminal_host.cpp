// The host of the emulated PC on a real terminal: the monotonic clock as the
// frame clock, /dev/tty in raw mode as screen and keyboard, and the signals a
// terminal raises standing in for Ctrl-Break.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "console/emulated/host.h"
#include "console/emulated/machine.h"
#include "console/emulated/runtime_state.h"
#include "console/emulated/terminal/colour.h"
#include "console/emulated/terminal/found_palette.h"
#include "console/emulated/terminal/player.h"
#include "console/emulated/terminal/player_stats.h"
#include "console/emulated/terminal/render.h"
#include "console/emulated/terminal/signals.h"
#include "console/emulated/terminal/startup_queries.h"
#include "console/emulated/terminal/terminfo.h"
#include "console/emulated/terminal/tty.h"
#include "presentation/presentation.h"

namespace terminal {

int g_stats_fd = -1;

namespace {

// A terminal sends a key's escape sequence in one burst; an ESC with nothing
// behind it for this long was the Escape key.
constexpr int kSequenceTimeoutMs = 50;

struct Host {
    // The device.
    Tty tty;
    bool output_failed = false;  // a write failed: nothing more is sent
    bool restored = false;

    // What the terminal sends and what it answered.
    TerminalInput input;
    bool type_ahead_discarded = false;
    bool break_taken = false;

    // What it is shown: the view of the machine, the frame being built and
    // the DAC's write count of entry 1 when the screen as found was taken
    // over (every darkening step writes that entry once).
    View view;
    std::string frame;
    uint32_t entry1_writes_at_start = 0;

    // The clock and the figures.
    uint64_t epoch_ns = 0;
    StatsRecorder figures{};

    // The run time's view of the command line.
    std::string command_tail;
    std::string program_path;
};

Host g_host;

uint64_t NowUs() { return (MonotonicNs() - g_host.epoch_ns) / 1000; }

// A failed write is the pending I/O result, its errno the code; after one
// the terminal is taken as gone and nothing more is sent to it.
void WriteToTerminal(const std::string& bytes) {
    if (g_host.output_failed || bytes.empty()) return;
    const int error = WriteAll(g_host.tty.fd, bytes.data(), bytes.size(), true);
    if (error != 0) {
        g_host.output_failed = true;
        // A terminal that stopped reading after a break is not an I/O error:
        // the break alone ends the program.
        if (error != ETIMEDOUT && emu::g_run_time.io_result == 0)
            emu::g_run_time.io_result = static_cast<uint16_t>(error > 255 ? 255 : error);
        return;
    }
    CountWrite(g_host.figures, bytes.size());
}

void TakeResize() {
    if (!g_resized) return;
    g_resized = 0;
    uint16_t columns;
    uint16_t rows;
    TtySize(g_host.tty, columns, rows);
    ResizeView(g_host.view, columns, rows);
}

// The terminal still shows the screen as found: no mode set since the start.
bool ScreenAsFoundShown() { return !g_host.view.owned && emu::g_machine.mode_sets == g_host.view.mode_sets_at_start; }

void Present() {
    TakeResize();
    if (g_host.output_failed) return;
    FoundPalette& palette = g_host.input.palette;
    if (ScreenAsFoundShown()) {
        // The terminal's own colours take as many steps as the DAC has.
        AppendDimmedPalette(palette, emu::g_machine.dac.writes[1] - g_host.entry1_writes_at_start, g_host.frame);
    } else if (palette.touched && !palette.reset) {
        // Reset once the clear that ends the opening has taken the old
        // content away, so it never flashes back in full colour.
        g_host.view.after_clear = kPaletteResetSequences;
        palette.reset = true;
    }
    const uint64_t start_ns = MonotonicNs();
    RenderFrame(g_host.view, g_host.frame);
    CountRender(g_host.figures, g_host.frame.size(), MonotonicNs() - start_ns);
    WriteToTerminal(g_host.frame);
    g_host.frame.clear();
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

// Every way out passes here once: the screen's last state drawn, attributes
// and palette back to the terminal's own, the cursor shown, the settings
// put back exactly as found.
void RestoreTerminal() {
    if (g_host.restored || g_host.tty.fd < 0) return;
    g_host.restored = true;
    // Replies the terminal sent after the start-up wait gave up are still
    // queued when a key typed early ended the panel's wait; left there they
    // would reach the shell. Keys read on the way to them were typed before
    // the terminal answered and cannot be given back (that would take
    // TIOCSTI). A break has thrown the queue away already.
    if (!g_host.type_ahead_discarded && !g_host.output_failed)
        ReadRepliesUntil(g_host.tty, g_host.input, MonotonicNs() + kQueryTimeoutUs * 1000);
    TakeResize();
    if (!g_host.output_failed) {
        RenderExit(g_host.view, g_host.frame);
        const FoundPalette& palette = g_host.input.palette;
        if (palette.touched && !palette.reset) g_host.frame += kPaletteResetSequences;
        WriteToTerminal(g_host.frame);
        g_host.frame.clear();
    }
    // Output that will never drain must not hold the settings back.
    CloseTty(g_host.tty, g_host.output_failed);
}

// The command tail as DOS would have it: the arguments joined by single
// blanks, split again by the run time's own rules.
void SetCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (i > 1) g_host.command_tail += ' ';
        g_host.command_tail += argv[i];
    }
    g_host.program_path = OwnPath(argc > 0 ? argv[0] : nullptr);
    emu::g_run_time.command_tail = reinterpret_cast<const uint8_t*>(g_host.command_tail.data());
    emu::g_run_time.command_tail_length = g_host.command_tail.size();
    emu::g_run_time.program_path = g_host.program_path.c_str();
}

}  // namespace

void PlayerMain(int argc, char** argv) {
    InstallSignalHandlers();
    OpenTty(g_host.tty);

    const char* term_name = getenv("TERM");
    const TerminfoColours terminfo = LookUpTerminfoColours(term_name, g_host.tty.fd);
    const TerminalDescription description{getenv("COLORTERM"),   term_name,    getenv("TERM_PROGRAM"),
                                          getenv("VTE_VERSION"), terminfo.rgb, terminfo.colours};
    const ColourMode mode = ChooseColourMode(description);

    emu::PowerOn();
    emu::ResetRunTime();
    ResetTerminalInput(g_host.input);
    QueryTerminal(g_host.tty, g_host.input, term_name);
    SetCommandLine(argc, argv);

    // The screen as found is the terminal's; the machine knows only where
    // its cursor stands.
    int found_row_offset = 0;
    const TerminalReplies& replies = g_host.input.replies;
    if (replies.cursor_reported) {
        const FoundCursor cursor = PlaceFoundCursor(replies.cursor_row, replies.cursor_column);
        emu::g_machine.cursor_column = cursor.column;
        emu::g_machine.cursor_row = cursor.row;
        found_row_offset = cursor.row_offset;
    }
    uint16_t columns;
    uint16_t rows;
    TtySize(g_host.tty, columns, rows);
    StartView(g_host.view, mode, replies.synchronized_output, columns, rows, found_row_offset);
    g_host.entry1_writes_at_start = emu::g_machine.dac.writes[1];

    g_host.epoch_ns = MonotonicNs();
    RunBoardAd();
}

}  // namespace terminal

namespace emu {

using terminal::g_host;

uint64_t HostNowUs() { return terminal::NowUs(); }

void HostWaitUntilUs(uint64_t time_us, WaitKind kind) {
    if (kind == WaitKind::kRetrace) {
        terminal::CountRetraceWait(g_host.figures, terminal::NowUs());
        // A frame drawn after its retrace has passed would only delay the
        // next one: the view skips it.
        if (terminal::NowUs() < time_us)
            terminal::Present();
        else
            terminal::CountFrameSkipped(g_host.figures);
    } else {
        terminal::EndDarkening(g_host.figures);
        terminal::Present();
    }
    terminal::SleepUntilUs(time_us);
    if (kind == WaitKind::kRetrace) terminal::CountRetracePassed(g_host.figures, terminal::NowUs());
    terminal::TakeBreakSignal();
}

// The terminal's input queue is the keyboard buffer: keys stay there until
// the key wait reads one, byte by byte, so that whatever follows that key is
// left for the shell, as DOS leaves the rest of its buffer for its prompt.
void HostWaitForKeystroke() {
    terminal::EndDarkening(g_host.figures);
    const sigset_t handled = terminal::HandledSignals();
    for (;;) {
        sigset_t unblocked;
        sigprocmask(SIG_BLOCK, &handled, &unblocked);
        if (terminal::g_break_signalled || terminal::g_resized || g_host.tty.input_gone) {
            sigprocmask(SIG_SETMASK, &unblocked, nullptr);
            if (terminal::g_resized) terminal::Present();
            // A terminal that hung up sends no more keys: the wait can only
            // end the way a hang-up signal would end it.
            if (g_host.tty.input_gone) terminal::SignalBreak();
            if (terminal::g_break_signalled) {
                terminal::TakeBreakSignal();
                return;
            }
            continue;
        }
        // Signals can arrive only inside ppoll, so none slips in between the
        // test above and the wait.
        pollfd readable{g_host.tty.fd, POLLIN, 0};
        timespec sequence_timeout{0, terminal::kSequenceTimeoutMs * 1000000L};
        const bool pending = terminal::DecoderPending(g_host.input.decoder);
        const int ready = ppoll(&readable, 1, pending ? &sequence_timeout : nullptr, &unblocked);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        if (ready < 0) continue;
        if (ready == 0) {
            terminal::InputEvents events{};
            terminal::ResolvePendingInput(g_host.input.decoder, events);
            if (terminal::TakeInputEvents(g_host.input, events)) return;
            continue;
        }
        uint8_t byte;
        const ssize_t count = read(g_host.tty.fd, &byte, 1);
        if (count == 1) {
            if (terminal::TakeInputByte(g_host.input, byte)) return;
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            g_host.tty.input_gone = true;
        }
    }
}

void HostPollInput() { terminal::TakeBreakSignal(); }

void HostDiscardTypeAhead() {
    g_host.type_ahead_discarded = true;
    if (g_host.tty.fd >= 0) tcflush(g_host.tty.fd, TCIFLUSH);
    terminal::ResetDecoder(g_host.input.decoder);
}

void HostPresent() {
    terminal::EndDarkening(g_host.figures);
    terminal::Present();
}

// The report follows the terminal's restoration, as on DOS it follows the
// console's close.
void HostWriteStandardOutput(const char* bytes, size_t length) {
    terminal::RestoreTerminal();
    terminal::WriteAll(STDOUT_FILENO, bytes, length, false);
}

void HostExit(uint8_t exit_code) {
    terminal::EndDarkening(g_host.figures);
    terminal::RestoreTerminal();
    if (terminal::g_stats_fd >= 0)
        terminal::WriteAll(terminal::g_stats_fd, reinterpret_cast<const char*>(&g_host.figures.stats),
                           sizeof g_host.figures.stats, false);
    terminal::RestoreSignalHandlers();
    exit(exit_code);
}

}  // namespace emu
