// The terminal host's frames onto the line: drawn when the line is free,
// and kept going while the show waits.
#include <errno.h>
#include <poll.h>

#include "console/emulated/hosts/player/found_palette.h"
#include "console/emulated/hosts/player/host_state.h"
#include "console/emulated/hosts/player/palette_drive.h"
#include "console/emulated/line/line_wait.h"
#include "console/emulated/line/lost_answers.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/timeouts.h"

namespace terminal {

uint64_t NowUs() { return posix::MicrosecondsIn(posix::Now() - g_host.epoch); }

bool OutputFailed() { return g_host.flow.error != 0; }

void TakeBreakSignal() {
    if (!posix::TakeBreakSignal()) return;
    g_host.break_taken = true;
    emu::RaiseCtrlBreak();
}

// A failed write is the pending I/O result, its errno the code; after one
// the terminal is taken as gone and nothing more is sent to it. A terminal
// that stopped reading after a break is not an I/O error: the break alone
// ends the program.
void TakeWriteResult(int error) {
    // A terminal hung up fails every write with EIO, often before SIGHUP is
    // taken: one hang-up, one way out, the break's.
    if (error == EIO && posix::HangUpIsBreak()) return posix::SignalBreak();
    if (error != 0 && error != ETIMEDOUT && error != EINTR && emu::g_run_time.io_result == 0)
        emu::g_run_time.io_result = static_cast<uint16_t>(error > 255 ? 255 : error);
}

// Frames wait for no status answer from here on, and the way out for none.
void StopAskingStatus() {
    line::OutputFlow& flow = g_host.flow;
    line::StopAskingStatus(flow);
    uint32_t& reports = g_host.input.replies.status_reports;
    if (reports < flow.status_requested) reports = flow.status_requested;
}

// A terminal that has not answered the device attributes query for this
// long never will: nothing it sends is taken for a reply any more.
void GiveUpOnSilence() {
    TerminalReplies& replies = g_host.input.replies;
    if (replies.attributes_asked && !replies.attributes_answered && !replies.attributes_given_up &&
        posix::Now() - g_host.queries_sent >= line::kReplyGiveUp) {
        replies.attributes_given_up = true;
        replies.expected.cursor_report_expected = false;
        // Silent all along: it is asked nothing more.
        if (!replies.answered_any) g_host.flow.asks_status = false;
    }
}

// What the start-up answers tell of status requests, once they are in: the
// round trip they took, and whether a status answer came ahead of the
// device attributes one.
void TakeStartupVerdict() {
    TerminalInput& input = g_host.input;
    if (input.attributes_answered_at == posix::kNoDeadline || g_host.startup_round_trip_taken) return;
    g_host.startup_round_trip_taken = true;
    CountRoundTrip(g_host.flow, input.attributes_answered_at - g_host.queries_sent, g_host.figures.stats.query_bytes);
    if (input.replies.status_reports == 0 && g_host.flow.asks_status) StopAskingStatus();
}

// Replies that have come, read without waiting, while any is still owed;
// keys read on the way are held.
void ReadWaitingReplies() {
    GiveUpOnSilence();
    ReadRepliesUntil(g_host.tty, g_host.input, g_host.flow.status_requested, kOnlyWhatIsThere);
    TakeStartupVerdict();
}

void StartFrameFlow() {
    const size_t query_bytes = g_host.figures.stats.query_bytes;
    StartOutputFlow(g_host.flow, g_host.tty.fd, line::WriteCall::kWrite, query_bytes > 0);
    g_host.flow.awaits_status = g_host.input.replies.answered_any;
    // The start-up batch's status request is the first.
    if (query_bytes > 0) CountStatusRequestSent(g_host.flow, g_host.queries_sent, query_bytes);
    g_host.startup_round_trip_taken = false;
    TakeStartupVerdict();
}

posix::Instant StatusLostAt() { return g_host.frame_due ? line::HeldFrameGoesAt(g_host.flow) : posix::kNoDeadline; }

// The line has taken the last frame and the viewer is at most one behind.
bool ReadyForNextFrame(posix::Instant now) {
    TerminalInput& input = g_host.input;
    return line::ReadyAfterAnswers(g_host.flow, input.replies.status_reports, input.status_answered_at,
                                   TerminalInput::kTimedAnswers, now);
}

void TakeResize() {
    if (!posix::g_resized) return;
    posix::g_resized = 0;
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
    // Lent to the shell: drawn once it is taken again.
    if (g_host.tty.lent) {
        g_host.frame_due = true;
        return;
    }
    TakeWriteResult(PushOutput(g_host.flow));
    // A dumb terminal is sent lines at the waits only (PresentPlainText);
    // there is nothing to draw or redraw.
    if (g_host.dumb) {
        g_host.frame_due = false;
        return;
    }
    ReadWaitingReplies();
    // One look at the clock for the frame: its turn, its render's start and
    // the time its status request is queued at.
    const posix::Instant start = posix::Now();
    // After a break only the last frame counts: the one drawn at the end.
    if (!ReadyForNextFrame(start) || g_host.break_taken) {
        g_host.frame_due = true;
        return;
    }
    g_host.frame_due = false;
    FoundPalette& palette = g_host.input.palette;
    const uint32_t steps = emu::g_machine.dac.writes[1] - g_host.entry1_writes_at_start;
    if (ScreenAsFoundShown()) {
        // The terminal's own colours take as many steps as the DAC has.
        AppendDimmedPalette(palette, steps, g_host.frame);
    } else {
        if (palette.touched && !palette.reset) {
            // Put back once the clear that ends the opening has taken the old
            // content away, so it never flashes back in full colour. The
            // default background stays dark: whatever the show leaves in it
            // (a clear, the edge beyond 80x25) is the PC's black.
            g_host.view.after_clear.clear();
            AppendPaletteRestore(palette, g_host.view.after_clear, RestoredSlots::kAllButBackground);
        }
        // Ahead of any clear, which erases in it: dark again after a stop.
        AppendDimmedBackground(palette, steps, g_host.frame);
    }
    if (g_host.palette_drive && !ScreenAsFoundShown() && !g_host.view.palette_indices)
        DrawInPaletteEntries(g_host.view);
    RenderFrame(g_host.view, emu::g_machine, g_host.frame);
    if (g_host.view.palette_indices) {
        // Before the cells, so that none is seen in an entry's old colour.
        static std::string changes;
        changes.clear();
        // A mode set brings the entries the show changed back to the DAC's
        // colours while the screen is blank: the next scene's first frame
        // then carries only its cells.
        const uint16_t colours =
            g_host.view.text_colours_shown | (g_host.view.cleared ? ColoursInChangedEntries(palette) : 0);
        AppendPaletteChanges(palette, colours, changes);
        g_host.frame.insert(g_host.view.cells_at, changes);
    }
    posix::CountRender(g_host.figures, g_host.frame.size(), posix::NanosecondsIn(posix::Now() - start));
    posix::CountOrders(g_host.figures, g_host.view.rows_order_bytes, g_host.view.colour_order_bytes);
    if (!g_host.frame.empty()) {
        // Keys typed behind the panel's key stay for the shell even where
        // the kernel would refuse them back: no status answer comes behind
        // them to be read past them.
        if (g_host.flow.asks_status && TypeAheadWouldBeLost()) StopAskingStatus();
        // A terminal whose first answer came late has every request since
        // the start to answer before the viewer is known to have caught up.
        if (g_host.input.replies.answered_any && g_host.flow.asks_status) g_host.flow.awaits_status = true;
        posix::CountWrite(g_host.figures, QueueFrame(g_host.flow, g_host.frame, start), posix::MonotonicNs(start));
        g_host.input.status_requested = g_host.flow.status_requested;
        TakeWriteResult(PushOutput(g_host.flow, start));
    }
    g_host.frame.clear();
}

// While a wait lasts, the line takes what is queued as fast as it can, the
// replies are read as they come, and a due frame is drawn once it may be.
void KeepLineGoing(short revents) {
    if (revents & POLLOUT) TakeWriteResult(PushOutput(g_host.flow));
    if (revents & POLLIN) ReadWaitingReplies();
    if (posix::g_resized || (g_host.frame_due && ReadyForNextFrame(posix::Now()))) Present();
}

short LineEvents(bool replies_read) {
    short events = 0;
    if (g_host.tty.lent) return events;
    if (OutputPending(g_host.flow)) events |= POLLOUT;
    if (replies_read && !g_host.tty.input_gone && RepliesOutstanding(g_host.input, g_host.flow.status_requested))
        events |= POLLIN;
    return events;
}

// Sleeps to an absolute time on the monotonic clock, so that waits never
// add up drift, keeping the line going meanwhile. A resize is drawn at once.
void SleepUntil(posix::Instant deadline) {
    for (;;) {
        // A frame held for an answer that will not come goes once it is
        // taken as lost.
        const posix::Instant lost_at = StatusLostAt();
        if (lost_at != posix::kNoDeadline && lost_at <= posix::Now()) {
            if (ReadyForNextFrame(posix::Now())) Present();
            continue;
        }
        const posix::Instant wake = lost_at < deadline ? lost_at : deadline;
        short revents = 0;
        const line::Woke woke = line::SleepOnLine(g_host.tty.fd, LineEvents(true), wake, deadline, revents);
        if (woke == line::Woke::kPastDeadline || (woke == line::Woke::kTimedOut && wake == deadline)) return;
        if (woke == line::Woke::kSignal) {
            TakeFatalSignal();
            TakeJobControl();
            if (posix::g_resized) Present();
        }
        if (woke == line::Woke::kReady) KeepLineGoing(revents);
    }
}

}  // namespace terminal
