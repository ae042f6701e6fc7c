// The host of the emulated PC on a real terminal: the monotonic clock as the
// frame clock, /dev/tty in raw mode as screen and keyboard, and the signals a
// terminal raises standing in for Ctrl-Break.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "console/emulated/ansi/colour.h"
#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/hosts/player/dumb_terminal.h"
#include "console/emulated/hosts/player/host_state.h"
#include "console/emulated/hosts/player/palette_drive.h"
#include "console/emulated/hosts/player/player.h"
#include "console/emulated/hosts/player/player_information.h"
#include "console/emulated/hosts/player/startup_queries.h"
#include "console/emulated/hosts/player/terminfo.h"
#include "console/emulated/hosts/player/tty.h"
#include "console/emulated/machine/host.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/command_line.h"
#include "console/emulated/posix/show_stats.h"
#include "console/emulated/posix/timeouts.h"
#include "console/emulated/posix/write_all.h"
#include "presentation/presentation.h"

namespace terminal {

Host g_host;

// A dumb terminal is shown each scene's text where the show waits, when the
// scene stands whole; none is skipped on a slow line (a skipped scene would
// be lost, not drawn later), and the texts are small.
void PresentPlainText() {
    if (g_host.flow.error != 0) return;
    plain::RenderPlainText(g_host.plain_view, emu::g_machine, g_host.frame);
    QueueOutput(g_host.flow, g_host.frame);
    g_host.frame.clear();
    Present();  // pushes it onto the line
}

namespace {

// All a fault can put back: nothing it writes may depend on state it finds
// half changed. CAN first ends any escape sequence a frame cut short left
// open, ST any string; every entry reported goes back to its report.
std::string FaultRestoreBytes() {
    std::string bytes = "\x18";
    bytes += kStringTerminator;
    if (g_host.input.replies.synchronized_output) bytes += kEndSynchronizedUpdate;
    bytes += kSgrReset;
    bytes += kShowCursor;
    bytes += WholePaletteRestore(g_host.input.palette);
    return bytes;
}

// Some terminals answer the palette queries and ignore every set: the show
// is drawn in the palette's entries only where one set, asked back, took.
// The device attributes request after it closes the answers, as at start.
void ProbePaletteSets() {
    TerminalInput& input = g_host.input;
    if (!input.replies.attributes_answered || !PaletteDrivable(input.palette)) return;
    std::string probe;
    if (!AppendPaletteProbe(input.palette, probe)) return;
    probe += kDeviceAttributesRequest;
    if (posix::WriteAll(g_host.tty.fd, probe.data(), probe.size(), true) != 0) return;
    g_host.figures.stats.query_bytes += probe.size();
    input.replies.attributes_answered = false;
    ReadRepliesUntil(g_host.tty, input, 0, posix::Now() + kQueryTimeout);
    input.replies.attributes_answered = true;
}

}  // namespace

void PlayerMain(int argc, char** argv) {
    AnswerInformationRequest(argc, argv);
    // Started in the background, the player waits to be in the foreground
    // before anything is installed: until then a kill ends it as any job.
    OpenTty(g_host.tty);
    posix::InstallSignalHandlers({.job_control = true, .fatal_signals_caught = true, .faults_restore_terminal = true});
    TakeTty(g_host.tty);

    const char* term_name = getenv("TERM");
    const TerminfoColours terminfo = LookUpTerminfoColours(term_name, g_host.tty.fd);
    const TerminalDescription description{getenv("COLORTERM"),   term_name,     getenv("TERM_PROGRAM"),
                                          getenv("VTE_VERSION"), terminfo.rgb,  terminfo.colours,
                                          getenv("STY"),         getenv("TMUX")};
    const ColourMode mode = ChooseColourMode(description);
    const char* colorterm = getenv("COLORTERM");
    const bool colour_announced =
        terminfo.rgb ||
        (colorterm != nullptr && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0));
    g_host.dumb = IsDumbTerminal({term_name, getenv("NO_COLOR"), terminfo.described, terminfo.cursor_addressing,
                                  terminfo.csi_cursor, terminfo.colours, colour_announced});

    emu::PowerOn();
    emu::ResetRunTime();
    ResetTerminalInput(g_host.input);
    g_host.queries_sent = posix::Now();
    // A dumb terminal would show the queries as garbage and answer none.
    // Keys typed before the start sit ahead of any answer: where they could
    // not be given back, asking would read them on the way and lose them,
    // so the show is played as to a terminal that answers nothing.
    if (!g_host.dumb && !TypeAheadWouldBeLost()) {
        g_host.figures.stats.query_bytes = QueryTerminal(g_host.tty, g_host.input, term_name);
        ProbePaletteSets();
    }
    if (!g_host.dumb) SetFaultRestore(g_host.tty, FaultRestoreBytes());
    g_host.command_tail = posix::JoinedArguments(argc, argv);
    g_host.program_path = posix::OwnPath(argc > 0 ? argv[0] : nullptr);
    emu::SetCommandLine(g_host.command_tail.data(), g_host.command_tail.size(), g_host.program_path.c_str());
    // From here on the terminal is written without blocking: a slow line
    // must not hold the show's clock.
    fcntl(g_host.tty.fd, F_SETFL, fcntl(g_host.tty.fd, F_GETFL) | O_NONBLOCK);
    // Where the queries went out, status requests follow every frame from
    // the start; frames wait for their answers once the terminal has
    // answered anything.
    StartFrameFlow();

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
    Capabilities capabilities = XtermCapabilities(mode);
    TakeTerminalIdentity(term_name, capabilities);
    capabilities.synchronized_output = replies.synchronized_output;
    capabilities.erases_in_background = terminfo.bce;
    capabilities.repeats_glyphs = terminfo.repeats_glyphs;
    StartView(g_host.view, emu::g_machine, capabilities, columns, rows, found_row_offset);
    plain::StartPlainView(g_host.plain_view, emu::g_machine, false);
    g_host.entry1_writes_at_start = emu::g_machine.dac.writes[1];
    g_host.direct_mode = mode;
    g_host.palette_drive = !g_host.dumb && PaletteDrivable(g_host.input.palette) && g_host.input.palette.probe_took;

    g_host.epoch = posix::Now();
    RunBoardAd();
}

}  // namespace terminal

namespace emu {

using terminal::g_host;

namespace {

// How often the key wait looks whether something outside changed the
// settings: a key that an `stty sane` left in the line editor is seen this
// soon after raw mode is back.
constexpr posix::Duration kSettingsCheckInterval = posix::milliseconds(250);

}  // namespace

uint64_t HostNowUs() { return terminal::NowUs(); }

void HostWaitUntilUs(uint64_t time_us, WaitKind kind) {
    if (g_host.dumb) {
        terminal::PresentPlainText();
    } else if (kind == WaitKind::kRetrace) {
        posix::CountRetraceWait(g_host.figures, terminal::NowUs());
        // A frame drawn after its retrace has passed would only delay the
        // next one, and one the line cannot take yet waits: the view skips
        // it, and the newest state is drawn once the line is free.
        if (terminal::NowUs() < time_us)
            terminal::Present();
        else
            g_host.frame_due = true;
        if (g_host.frame_due) posix::CountFrameSkipped(g_host.figures);
    } else {
        posix::EndDarkening(g_host.figures);
        terminal::Present();
    }
    terminal::SleepUntil(g_host.epoch + posix::microseconds(time_us));
    if (kind == WaitKind::kRetrace) posix::CountRetracePassed(g_host.figures, terminal::NowUs());
    if (!g_host.dumb) terminal::KeepRawMode(g_host.tty);
    terminal::TakeFatalSignal();
    terminal::TakeJobControl();
    terminal::TakeBreakSignal();
}

// The terminal's input queue is the keyboard buffer: keys stay there until
// the key wait reads one, byte by byte, so that whatever follows that key is
// left for the shell, as DOS leaves the rest of its buffer for its prompt.
void HostWaitForKeystroke() {
    posix::EndDarkening(g_host.figures);
    if (g_host.dumb) terminal::PresentPlainText();
    // A key read earlier on the way to a reply is the first in the buffer.
    if (terminal::DeliverHeldKey(g_host.input)) return;
    for (;;) {
        const posix::HeldSignals held = posix::HoldSignals();
        if (posix::g_break_signalled || posix::g_resized || g_host.tty.input_gone || posix::g_fatal_signal ||
            posix::g_stop_requested || posix::g_continued) {
            posix::LetSignalsIn(held);
            terminal::TakeFatalSignal();
            terminal::TakeJobControl();
            if (posix::g_resized) terminal::Present();
            // A terminal that hung up sends no more keys: the wait can only
            // end the way a hang-up signal would end it.
            if (g_host.tty.input_gone) posix::SignalBreak();
            if (posix::g_break_signalled) {
                terminal::TakeBreakSignal();
                return;
            }
            continue;
        }
        pollfd line{g_host.tty.fd, static_cast<short>(POLLIN | terminal::LineEvents(false)), 0};
        terminal::GiveUpOnSilence();
        const terminal::KeyDecoder& decoder = g_host.input.decoder;
        const bool reply_owed = terminal::RepliesOutstanding(g_host.input, g_host.flow.status_requested) ||
                                g_host.input.replies.expected.cursor_report_expected;
        const posix::Duration sequence_timeout = terminal::DecoderInReplyForm(decoder) && reply_owed
                                                     ? terminal::kSplitReplyTimeout
                                                     : posix::kSequenceTimeout;
        const bool pending = terminal::DecoderPending(decoder);
        const posix::Duration timeout = pending ? sequence_timeout : kSettingsCheckInterval;
        const posix::Duration wait = terminal::UntilStatusLost(timeout);
        const int ready = posix::PollLettingSignalsIn(&line, 1, wait, held);
        if (ready < 0) continue;
        if (ready == 0) {
            // The wait may have ended for a status answer's time being up:
            // the frame held for it (the panel itself, often) goes first,
            // or the wait wakes at once again and again without drawing it.
            terminal::KeepLineGoing(0);
            if (!pending) terminal::KeepRawMode(g_host.tty);
            if (!pending || wait < timeout) continue;
            terminal::InputEvents events{};
            terminal::ResolvePendingInput(g_host.input.decoder, events);
            if (terminal::TakeInputEvents(g_host.input, events, true)) return;
            continue;
        }
        terminal::KeepLineGoing(static_cast<short>(line.revents & ~POLLIN));
        if (!(line.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        terminal::GiveUpOnSilence();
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
    terminal::TakeJobControl();
    terminal::TakeBreakSignal();
}

void HostDiscardTypeAhead() {
    // Lent, the input queue is the shell's; and a flush from the background
    // would raise SIGTTOU.
    if (g_host.tty.fd >= 0 && !g_host.tty.lent) tcflush(g_host.tty.fd, TCIFLUSH);
    terminal::ResetDecoder(g_host.input.decoder);
    g_host.input.held.clear();
    g_host.input.bytes_of_event.clear();
}

void HostPresent() {
    posix::EndDarkening(g_host.figures);
    terminal::Present();
}

// The report follows the terminal's restoration, as on DOS it follows the
// console's close.
void HostWriteStandardOutput(const char* bytes, size_t length) {
    terminal::RestoreTerminal();
    posix::WriteAll(STDOUT_FILENO, bytes, length, false);
}

void HostExit(uint8_t exit_code) {
    posix::EndDarkening(g_host.figures);
    if (g_host.dumb) terminal::PresentPlainText();
    terminal::RestoreTerminal();
    posix::WriteStatsIfAsked(g_host.figures.stats);
    posix::RestoreSignalHandlers();
    exit(exit_code);
}

}  // namespace emu
