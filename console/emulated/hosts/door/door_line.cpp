// The caller's connection while the show plays: keys and telnet commands
// in, the carried-over output out, a hang-up noticed at once.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "console/emulated/hosts/door/door_state.h"
#include "console/emulated/machine/runtime_state.h"

namespace door {

Door g_door;
volatile sig_atomic_t g_break_signalled = 0;
int g_stats_fd = -1;

namespace {

// A terminal sends a key's escape sequence in one burst; an ESC with nothing
// behind it for this long was the Escape key.
constexpr uint64_t kSequenceTimeoutNs = 50000000;
// How long a caller may take to answer the cursor query before whatever it
// sends is taken as keys; a slow line's report still comes well within it.
constexpr uint64_t kReplyGiveUpNs = 5000000000;
// Any key ends the panel's wait; which one the time-out presses is of no
// account.
constexpr uint16_t kEnterKeystroke = 0x1C0D;

void TakeDecoderEvents(const terminal::InputEvents& events) {
    for (uint8_t i = 0; i < events.count; ++i) {
        const terminal::InputEvent& event = events.items[i];
        switch (event.kind) {
            case terminal::InputKind::kKey: emu::DeliverKeystroke(event.keystroke); break;
            case terminal::InputKind::kCursorReport:
                g_door.cursor_reported = true;
                g_door.expected.cursor_report_expected = false;
                g_door.cursor_row = event.row;
                g_door.cursor_column = event.column;
                break;
            case terminal::InputKind::kFeatureReport:
                if (event.palette_settable) g_door.palette_settable = true;
                break;
            case terminal::InputKind::kPaletteReply: g_door.palette_settable = true; break;
            case terminal::InputKind::kStatusReport:
                g_door.flow.asks_status = true;
                TakeStatusReport(g_door.flow);
                break;
            case terminal::InputKind::kModeReport:
            case terminal::InputKind::kDeviceAttributes:
            case terminal::InputKind::kForegroundReply:
            case terminal::InputKind::kIgnored: break;
        }
    }
}

void TakeInputByte(uint8_t byte) {
    if (g_door.telnet_input) {
        const TelnetOutput out = FeedTelnetByte(g_door.telnet, byte);
        if (out.reply_length > 0) QueueOutput(g_door.flow, reinterpret_cast<const char*>(out.reply), out.reply_length);
        if (out.ctrl_break) emu::RaiseCtrlBreak();
        if (!out.has_data) return;
        byte = out.data;
    }
    // A caller that has not answered the cursor query for this long never
    // will: CSI 1 ; m R is from then on its Shift-F3 and the like.
    if (g_door.expected.cursor_report_expected && MonotonicNs() - g_door.queries_sent_ns >= kReplyGiveUpNs)
        g_door.expected.cursor_report_expected = false;
    terminal::InputEvents events{};
    terminal::FeedInputByte(g_door.decoder, byte, g_door.expected, events);
    TakeDecoderEvents(events);
}

// Reads once what has arrived; only called when poll said there is
// something to read (or an end to see), so it never blocks.
void ReadInput() {
    uint8_t bytes[512];
    const ssize_t count = g_door.input_socket ? recv(g_door.input_fd, bytes, sizeof bytes, MSG_DONTWAIT)
                                              : read(g_door.input_fd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file, a reset connection, a terminal gone (EIO): the caller
    // has hung up.
    if (count <= 0) HangUp();
    g_door.last_input_ns = MonotonicNs();
    for (ssize_t i = 0; i < count; ++i) TakeInputByte(bytes[i]);
}

void TakeBreakSignal() {
    if (!g_break_signalled) return;
    g_break_signalled = 0;
    emu::RaiseCtrlBreak();
}

sigset_t BreakSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

uint64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void ServiceLine(uint64_t deadline_ns, bool until_key) {
    const sigset_t handled = BreakSignals();
    for (;;) {
        sigset_t unblocked;
        sigprocmask(SIG_BLOCK, &handled, &unblocked);
        TakeBreakSignal();
        const uint64_t now_ns = MonotonicNs();
        if (PushOutput(g_door.flow, now_ns) != 0) HangUp();
        const bool done = until_key ? !emu::KeyboardEmpty() : now_ns >= deadline_ns;
        if (done) {
            sigprocmask(SIG_SETMASK, &unblocked, nullptr);
            return;
        }

        uint64_t wake_ns = until_key ? UINT64_MAX : deadline_ns;
        const uint64_t write_ns = NextWriteNs(g_door.flow, now_ns);
        const bool write_now = write_ns != 0 && write_ns <= now_ns;
        if (write_ns > now_ns && write_ns < wake_ns) wake_ns = write_ns;
        const bool sequence_pending = terminal::DecoderPending(g_door.decoder);
        if (sequence_pending && g_door.last_input_ns + kSequenceTimeoutNs < wake_ns)
            wake_ns = g_door.last_input_ns + kSequenceTimeoutNs;
        uint64_t key_deadline_ns = UINT64_MAX;
        if (until_key && g_door.options.key_timeout_s != 0) {
            key_deadline_ns = g_door.key_wait_start_ns + uint64_t{g_door.options.key_timeout_s} * 1000000000ull;
            if (key_deadline_ns < wake_ns) wake_ns = key_deadline_ns;
        }

        pollfd fds[2] = {{g_door.input_fd, POLLIN, 0},
                         {g_door.output_fd, static_cast<short>(write_now ? POLLOUT : 0), 0}};
        timespec timeout{};
        timespec* timeout_pointer = nullptr;
        if (wake_ns != UINT64_MAX) {
            const uint64_t wait_ns = wake_ns > now_ns ? wake_ns - now_ns : 0;
            timeout.tv_sec = static_cast<time_t>(wait_ns / 1000000000ull);
            timeout.tv_nsec = static_cast<long>(wait_ns % 1000000000ull);
            timeout_pointer = &timeout;
        }
        // Signals are let in only inside ppoll, so none slips in between
        // the tests above and the wait.
        const int ready = ppoll(fds, 2, timeout_pointer, &unblocked);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        if (ready < 0) continue;
        if (fds[0].revents != 0) ReadInput();
        if (fds[1].revents & (POLLERR | POLLHUP)) HangUp();
        const uint64_t after_ns = MonotonicNs();
        if (sequence_pending && terminal::DecoderPending(g_door.decoder) &&
            after_ns >= g_door.last_input_ns + kSequenceTimeoutNs) {
            terminal::InputEvents events{};
            terminal::ResolvePendingInput(g_door.decoder, events);
            TakeDecoderEvents(events);
        }
        if (after_ns >= key_deadline_ns && emu::KeyboardEmpty()) emu::DeliverKeystroke(kEnterKeystroke);
    }
}

void PollLine() {
    TakeBreakSignal();
    pollfd readable{g_door.input_fd, POLLIN, 0};
    if (poll(&readable, 1, 0) > 0) ReadInput();
    if (PushOutput(g_door.flow, MonotonicNs()) != 0) HangUp();
}

void RestoreConnection(bool line_gone) {
    if (g_door.restored) return;
    g_door.restored = true;
    // Output that will never drain must not hold the settings back.
    const int when = line_gone ? TCSANOW : TCSADRAIN;
    if (g_door.raw_mode)
        while (tcsetattr(g_door.input_fd, when, &g_door.saved_settings) != 0 && errno == EINTR) {
        }
    if (g_door.saved_output_flags >= 0) fcntl(g_door.output_fd, F_SETFL, g_door.saved_output_flags);
}

void HangUp() {
    RestoreConnection(true);
    if (g_stats_fd >= 0) (void)!write(g_stats_fd, &g_door.stats, sizeof g_door.stats);
    exit(255);
}

}  // namespace door
