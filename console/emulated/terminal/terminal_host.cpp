// The host of the emulated PC on a real terminal: the monotonic clock as the
// frame clock, /dev/tty in raw mode as screen and keyboard, and the signals a
// terminal raises standing in for Ctrl-Break.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "console/emulated/host.h"
#include "console/emulated/machine.h"
#include "console/emulated/runtime_state.h"
#include "console/emulated/terminal/colour.h"
#include "console/emulated/terminal/found_palette.h"
#include "console/emulated/terminal/output_flow.h"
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
// After a break, how long the last frame may take to be written before the
// terminal is taken as gone: the break must end the program even when the
// terminal has stopped reading.
constexpr uint64_t kBreakWriteTimeoutNs = 1000000000;

struct Host {
    // The device, and the output on its way to it.
    Tty tty;
    OutputFlow flow;
    bool restored = false;
    uint64_t break_write_deadline_ns = 0;

    // What the terminal sends and what it answered.
    TerminalInput input;
    uint64_t queries_sent_ns = 0;
    bool break_taken = false;

    // What it is shown: the view of the machine, the frame being built and
    // the DAC's write count of entry 1 when the screen as found was taken
    // over (every darkening step writes that entry once).
    View view;
    std::string frame;
    bool frame_due = false;  // the machine changed while the line was busy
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

bool OutputFailed() { return g_host.flow.error != 0; }

void RestoreTerminal();

// A signal that would end the process: the terminal is put back as after a
// break (the last frame within a second), then the process dies of it.
void TakeFatalSignal() {
    if (g_fatal_signal == 0) return;
    if (g_host.break_write_deadline_ns == 0) g_host.break_write_deadline_ns = MonotonicNs() + kBreakWriteTimeoutNs;
    RestoreTerminal();
    DieOfFatalSignal();
}

void TakeBreakSignal() {
    if (!g_break_signalled) return;
    g_break_signalled = 0;
    g_host.break_taken = true;
    emu::RaiseCtrlBreak();
}

// A failed write is the pending I/O result, its errno the code; after one
// the terminal is taken as gone and nothing more is sent to it. A terminal
// that stopped reading after a break is not an I/O error: the break alone
// ends the program.
void TakeWriteResult(int error) {
    if (error != 0 && error != ETIMEDOUT && error != EINTR && emu::g_run_time.io_result == 0)
        emu::g_run_time.io_result = static_cast<uint16_t>(error > 255 ? 255 : error);
}

// Replies that have come, read without waiting, while any is still owed;
// keys read on the way are held.
void ReadWaitingReplies() {
    TerminalReplies& replies = g_host.input.replies;
    if (replies.attributes_asked && !replies.attributes_answered &&
        MonotonicNs() - g_host.queries_sent_ns >= kReplyGiveUpUs * 1000) {
        replies.attributes_given_up = true;
        replies.expected.cursor_report_expected = false;
    }
    ReadRepliesUntil(g_host.tty, g_host.input, g_host.flow.status_requested, 0);
}

// The line has taken the last frame and the viewer is at most one behind.
bool ReadyForNextFrame() {
    OutputFlow& flow = g_host.flow;
    while (flow.status_answered < g_host.input.replies.status_reports && StatusUnanswered(flow) > 0)
        TakeStatusReport(flow);
    return ReadyForFrame(flow);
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

// Draws the machine's present screen, unless the line is still busy with
// the frames before: the frame is then due, and the newest state is drawn
// once the line is free, so a skipped frame costs nothing.
void Present() {
    TakeResize();
    if (OutputFailed()) return;
    TakeWriteResult(PushOutput(g_host.flow));
    ReadWaitingReplies();
    // After a break only the last frame counts: the one drawn at the end.
    if (!ReadyForNextFrame() || g_host.break_taken) {
        g_host.frame_due = true;
        return;
    }
    g_host.frame_due = false;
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
    if (!g_host.frame.empty()) {
        const uint32_t requested = g_host.flow.status_requested;
        QueueFrame(g_host.flow, g_host.frame);
        const size_t request_bytes = g_host.flow.status_requested != requested ? sizeof kStatusRequest - 1 : 0;
        CountWrite(g_host.figures, g_host.frame.size() + request_bytes, start_ns);
        TakeWriteResult(PushOutput(g_host.flow));
    }
    g_host.frame.clear();
}

// While a wait lasts, the line takes what is queued as fast as it can, the
// replies are read as they come, and a due frame is drawn once it may be.
void KeepLineGoing(short revents) {
    if (revents & POLLOUT) TakeWriteResult(PushOutput(g_host.flow));
    if (revents & POLLIN) ReadWaitingReplies();
    if (g_resized || (g_host.frame_due && ReadyForNextFrame())) Present();
}

short LineEvents(bool replies_read) {
    short events = 0;
    if (OutputPending(g_host.flow)) events |= POLLOUT;
    if (replies_read && !g_host.tty.input_gone && RepliesOutstanding(g_host.input, g_host.flow.status_requested))
        events |= POLLIN;
    return events;
}

// Sleeps to an absolute time on the monotonic clock, so that waits never
// add up drift, keeping the line going meanwhile. A resize is drawn at once.
void SleepUntilUs(uint64_t time_us) {
    const uint64_t deadline_ns = g_host.epoch_ns + time_us * 1000;
    for (;;) {
        const short events = LineEvents(true);
        if (events == 0) {
            timespec deadline;
            deadline.tv_sec = static_cast<time_t>(deadline_ns / 1000000000ull);
            deadline.tv_nsec = static_cast<long>(deadline_ns % 1000000000ull);
            const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            if (result != EINTR) return;
            TakeFatalSignal();
            if (g_resized) Present();
            continue;
        }
        const uint64_t now_ns = MonotonicNs();
        if (now_ns >= deadline_ns) return;
        const uint64_t left_ns = deadline_ns - now_ns;
        timespec timeout{static_cast<time_t>(left_ns / 1000000000ull), static_cast<long>(left_ns % 1000000000ull)};
        pollfd line{g_host.tty.fd, events, 0};
        const int ready = ppoll(&line, 1, &timeout, nullptr);
        if (ready < 0) {
            TakeFatalSignal();
            if (g_resized) Present();
            continue;
        }
        if (ready == 0) return;
        KeepLineGoing(line.revents);
    }
}

// The last frame written out in full; after a break, within a second, so
// that the break ends the program even when the terminal has stopped
// reading.
void DrainToTerminal() {
    for (;;) {
        if (g_host.break_write_deadline_ns == 0 && BreakEverSignalled())
            g_host.break_write_deadline_ns = MonotonicNs() + kBreakWriteTimeoutNs;
        const int result = DrainOutput(g_host.flow, g_host.break_write_deadline_ns);
        if (result == EINTR) continue;
        TakeWriteResult(result);
        if (result == ETIMEDOUT) g_host.flow.error = ETIMEDOUT;
        return;
    }
}

// Keys read while looking for replies go back to the terminal's input queue
// for the shell, while the settings are still raw so none is echoed or
// changed. A kernel that refuses TIOCSTI loses them.
void GiveBackHeldKeys() {
    const std::string bytes = HeldKeyBytes(g_host.input);
    for (char byte : bytes)
        if (ioctl(g_host.tty.fd, TIOCSTI, &byte) != 0) break;
    g_host.input.held.clear();
}

// Every way out passes here once: the screen's last state drawn, attributes
// and palette back to the terminal's own, the cursor shown, the replies
// still owed read so that none reaches the shell, the settings put back
// exactly as found.
void RestoreTerminal() {
    if (g_host.restored || g_host.tty.fd < 0) return;
    g_host.restored = true;
    TakeResize();
    TerminalReplies& replies = g_host.input.replies;
    if (!OutputFailed()) {
        RenderExit(g_host.view, g_host.frame);
        const FoundPalette& palette = g_host.input.palette;
        if (palette.touched && !palette.reset) g_host.frame += kPaletteResetSequences;
        if (replies.cursor_reported) {
            // The last question: its answer ends the replies still owed.
            g_host.frame += "\x1b[6n";
            replies.last_report_outstanding = true;
            replies.expected = {true, false};
        }
        QueueOutput(g_host.flow, g_host.frame);
        g_host.frame.clear();
        DrainToTerminal();
    }
    g_host.figures.stats.exit_ns = MonotonicNs();
    if (!OutputFailed() && replies.answered_any) {
        uint64_t deadline_ns = MonotonicNs() + kQueryTimeoutUs * 1000;
        if (g_host.break_write_deadline_ns != 0 && g_host.break_write_deadline_ns < deadline_ns)
            deadline_ns = g_host.break_write_deadline_ns;
        ReadRepliesUntil(g_host.tty, g_host.input, g_host.flow.status_requested, deadline_ns);
    }
    GiveBackHeldKeys();
    CloseTty(g_host.tty);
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
    const TerminalDescription description{getenv("COLORTERM"),   term_name,     getenv("TERM_PROGRAM"),
                                          getenv("VTE_VERSION"), terminfo.rgb,  terminfo.colours,
                                          getenv("STY"),         getenv("TMUX")};
    const ColourMode mode = ChooseColourMode(description);

    emu::PowerOn();
    emu::ResetRunTime();
    ResetTerminalInput(g_host.input);
    g_host.queries_sent_ns = MonotonicNs();
    g_host.figures.stats.query_bytes = QueryTerminal(g_host.tty, g_host.input, term_name);
    SetCommandLine(argc, argv);
    // From here on the terminal is written without blocking: a slow line
    // must not hold the show's clock.
    fcntl(g_host.tty.fd, F_SETFL, fcntl(g_host.tty.fd, F_GETFL) | O_NONBLOCK);
    StartOutputFlow(g_host.flow, g_host.tty.fd, g_host.input.replies.answered_any);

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
        // next one, and one the line cannot take yet waits: the view skips
        // it, and the newest state is drawn once the line is free.
        if (terminal::NowUs() < time_us)
            terminal::Present();
        else
            g_host.frame_due = true;
        if (g_host.frame_due) terminal::CountFrameSkipped(g_host.figures);
    } else {
        terminal::EndDarkening(g_host.figures);
        terminal::Present();
    }
    terminal::SleepUntilUs(time_us);
    if (kind == WaitKind::kRetrace) terminal::CountRetracePassed(g_host.figures, terminal::NowUs());
    terminal::TakeFatalSignal();
    terminal::TakeBreakSignal();
}

// The terminal's input queue is the keyboard buffer: keys stay there until
// the key wait reads one, byte by byte, so that whatever follows that key is
// left for the shell, as DOS leaves the rest of its buffer for its prompt.
void HostWaitForKeystroke() {
    terminal::EndDarkening(g_host.figures);
    // A key read earlier on the way to a reply is the first in the buffer.
    if (terminal::DeliverHeldKey(g_host.input)) return;
    const sigset_t handled = terminal::HandledSignals();
    for (;;) {
        sigset_t unblocked;
        sigprocmask(SIG_BLOCK, &handled, &unblocked);
        if (terminal::g_break_signalled || terminal::g_resized || g_host.tty.input_gone || terminal::g_fatal_signal) {
            sigprocmask(SIG_SETMASK, &unblocked, nullptr);
            terminal::TakeFatalSignal();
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
        pollfd line{g_host.tty.fd, static_cast<short>(POLLIN | terminal::LineEvents(false)), 0};
        timespec sequence_timeout{0, terminal::kSequenceTimeoutMs * 1000000L};
        const bool pending = terminal::DecoderPending(g_host.input.decoder);
        const int ready = ppoll(&line, 1, pending ? &sequence_timeout : nullptr, &unblocked);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        if (ready < 0) continue;
        if (ready == 0) {
            terminal::InputEvents events{};
            terminal::ResolvePendingInput(g_host.input.decoder, events);
            if (terminal::TakeInputEvents(g_host.input, events, true)) return;
            continue;
        }
        terminal::KeepLineGoing(static_cast<short>(line.revents & ~POLLIN));
        if (!(line.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        uint8_t byte;
        const ssize_t count = read(g_host.tty.fd, &byte, 1);
        if (count == 1) {
            if (terminal::TakeInputByte(g_host.input, byte, true)) return;
            if (g_host.frame_due && terminal::ReadyForNextFrame()) terminal::Present();
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            g_host.tty.input_gone = true;
        }
    }
}

void HostPollInput() {
    terminal::TakeFatalSignal();
    terminal::TakeBreakSignal();
}

void HostDiscardTypeAhead() {
    if (g_host.tty.fd >= 0) tcflush(g_host.tty.fd, TCIFLUSH);
    terminal::ResetDecoder(g_host.input.decoder);
    g_host.input.held.clear();
    g_host.input.bytes_of_event.clear();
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
