// The terminal handed back to the shell: for good on every way out, or for
// a while when the program is stopped from outside, and taken again after.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/emulated/ansi/escapes.h"
#include "console/emulated/hosts/player/found_palette.h"
#include "console/emulated/hosts/player/host_state.h"
#include "console/emulated/hosts/player/palette_drive.h"
#include "console/emulated/line/keys_given_back.h"
#include "console/emulated/line/line_input.h"
#include "console/emulated/line/lost_answers.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"
#include "console/emulated/posix/timeouts.h"

namespace terminal {
namespace {

// However long the line, the way out waits no longer for replies.
constexpr posix::Duration kOwedRepliesCap = posix::seconds(10);

// The machine's screen as it stands, in direct colour wherever it was drawn
// in the palette's entries: the palette goes back after it, and what stays
// on the screen must keep its colours.
void RenderLastFrame() {
    if (g_host.view.palette_indices) DrawInDirectColour(g_host.view, g_host.direct_mode, g_host.input.palette);
    RenderExit(g_host.view, emu::g_machine, g_host.frame);
}

// A terminal that has taken nothing for the break's second has stopped
// reading, and the last frame will not fit behind what it has not read: that
// is thrown away (all the kernel lets go of; a pseudo-terminal keeps what
// its master side's buffer has taken already) to make room for what puts
// the terminal back once it reads again, the bytes a fault writes, which end
// any sequence cut short first.
void PutBackPastTheStall() {
    tcflush(g_host.tty.fd, TCOFLUSH);
    const std::string& bytes = g_host.tty.fault_bytes;
    if (write(g_host.tty.fd, bytes.data(), bytes.size()) < 0) return;
}

// The last frame written out in full; after a break, within a second, so
// that the break ends the program even when the terminal has stopped
// reading.
void DrainToTerminal() {
    for (;;) {
        if (g_host.break_write_deadline == posix::kNoDeadline && posix::BreakEverSignalled())
            g_host.break_write_deadline = posix::Now() + posix::kBreakWriteTimeout;
        const int result = DrainOutput(g_host.flow, g_host.break_write_deadline);
        if (result == EINTR) continue;
        TakeWriteResult(result);
        if (result != ETIMEDOUT) return;
        g_host.flow.error = ETIMEDOUT;
        PutBackPastTheStall();
        return;
    }
}

// Replies still owed when the terminal goes back to the shell would reach it
// as typed text, so they are read first, keys read on the way held to be
// given back; the wait ends with the last reply owed. A terminal that has
// answered before answers a status request after every frame: on a slow
// line it may take seconds to read what is still in the line before the
// last question, but while it keeps answering it is waited for, up to
// kOwedRepliesCap; line::OwedReplyQuiet without a byte and it has stopped
// answering, unless it has stopped reading: that one is waited for, up to
// the cap, until it reads again, and then as any other; after a break, the
// user's word to end now, it is not. One that has answered nothing yet has
// until the start-up queries' give-up, and is waited for only where the
// keys typed meanwhile can be given back: they would otherwise be lost for
// replies that may never come.
// `deadline` ends the wait sooner.
void ReadOwedReplies(posix::Instant deadline) {
    if (OutputFailed()) return;
    GiveUpOnSilence();
    const bool answered = g_host.input.replies.answered_any;
    if (!answered && !line::CanGiveBackInput(g_host.tty.fd)) return;
    const posix::Instant give_up = answered ? posix::Now() + kOwedRepliesCap : g_host.queries_sent + line::kReplyGiveUp;
    if (give_up < deadline) deadline = give_up;
    for (;;) {
        ReadRepliesUntil(g_host.tty, g_host.input, g_host.flow.status_requested, deadline,
                         answered ? line::OwedReplyQuiet(g_host.flow) : kNoQuietLimit);
        if (!answered || g_host.tty.input_gone || posix::BreakEverSignalled() ||
            !line::StoppedReading(g_host.flow, g_host.input.last_byte_at) ||
            !RepliesOutstanding(g_host.input, g_host.flow.status_requested) ||
            !line::WaitReadable(g_host.tty.fd, deadline))
            return;
    }
}

// Some terminals answer the last report twice (a multiplexer passing the
// question on and answering it too): the second comes right behind the
// first, within the start-up round trip, so whatever comes that soon after
// it (50 ms at least, a second at most, keys typed meanwhile or not) is
// read, a reply in any of its forms taken as one and a key held to be given
// back. The shell gets neither a report nor a key less.
void ReadEchoesOfTheLastReport() {
    TerminalInput& input = g_host.input;
    if (g_host.tty.input_gone || input.replies.last_report_outstanding) return;
    posix::Duration linger = posix::kSequenceTimeout;
    if (input.attributes_answered_at != posix::kNoDeadline &&
        input.attributes_answered_at - g_host.queries_sent > linger)
        linger = input.attributes_answered_at - g_host.queries_sent;
    if (linger > line::kLeastLossWait) linger = line::kLeastLossWait;
    const posix::Instant until = posix::Now() + linger;
    for (;;) {
        // A report in a modified F3's form is the report's again here.
        input.replies.expected.cursor_report_expected = true;
        if (!line::WaitReadable(g_host.tty.fd, until)) break;
        uint8_t byte;
        size_t count = 0;
        const line::InputRead got = line::ReadInput(g_host.tty.fd, false, &byte, 1, count);
        if (got == line::InputRead::kAgain) continue;
        if (got != line::InputRead::kBytes) break;
        TakeInputByte(input, byte, false);
    }
    input.replies.expected.cursor_report_expected = false;
    // A key cut short by the silence (a lone Escape) is the key.
    if (!DecoderPending(input.decoder)) return;
    InputEvents events{};
    ResolvePendingInput(input.decoder, events);
    TakeInputEvents(input, events, false);
}

// The screen's last state drawn, attributes and palette back to the
// terminal's own, the cursor shown, the replies still owed read so that none
// reaches the shell, the keys read on the way given back; the settings are
// the caller's. `for_good`: the way out, whose last frame is written out in
// full; a stop's is handed back within a second, replies and all, as the
// user asked for the shell now.
void HandBack(bool for_good) {
    const posix::Instant stop_deadline = for_good ? posix::kNoDeadline : posix::Now() + posix::kBreakWriteTimeout;
    TakeResize();
    TerminalReplies& replies = g_host.input.replies;
    if (!OutputFailed()) {
        if (!g_host.dumb) RenderLastFrame();
        FoundPalette& palette = g_host.input.palette;
        if (PaletteRestoreOwed(palette)) AppendPaletteRestore(palette, g_host.frame);
        // A question now would have its answer read from behind keys that
        // could not go back.
        if (replies.cursor_reported && !TypeAheadWouldBeLost()) {
            // The last question: its answer ends the replies still owed.
            g_host.frame += kCursorPositionRequest;
            replies.last_report_outstanding = true;
            replies.expected.cursor_report_expected = true;
        }
        QueueOutput(g_host.flow, g_host.frame);
        g_host.frame.clear();
        if (for_good)
            DrainToTerminal();
        else
            DrainOutput(g_host.flow, stop_deadline);
    }
    g_host.figures.stats.exit_ns = posix::MonotonicNs(posix::Now());
    const bool last_report_asked = g_host.input.replies.last_report_outstanding;
    ReadOwedReplies(stop_deadline);
    if (last_report_asked && for_good) ReadEchoesOfTheLastReport();
    // Keys read while looking for replies, while the settings are still raw.
    line::GiveBackTypedKeys(g_host.tty.fd, g_host.input.held);
}

// The terminal handed back as found, as on the way out but for a while;
// from the background nothing can be handed back, and nothing is touched.
void LendTerminal() {
    if (!g_host.tty.lent && posix::InForeground(g_host.tty.fd)) {
        FoundPalette& palette = g_host.input.palette;
        const bool dimming = palette.touched && !palette.reset;
        HandBack(false);
        // Dimmed again from where the DAC stands when the show goes on.
        if (dimming) palette.reset = false;
    }
    LendTty(g_host.tty);
}

// Everything the terminal shows is drawn again from the machine: whatever
// happened to it meanwhile, the show goes on at the script's time (waits
// that passed are over, darkening frames that passed are skipped).
void RedrawEverything() {
    uint16_t columns;
    uint16_t rows;
    TtySize(g_host.tty, columns, rows);
    ResizeView(g_host.view, columns, rows);
    g_host.view.sgr_foreground = kNoColour;
    g_host.view.sgr_background = kNoColour;
    g_host.view.cursor_visible = -1;
    g_host.frame_due = true;
}

}  // namespace

// With no answer owed, whatever waits in the input queue was typed; where
// it could not be given back once read, it must not be read at all.
bool TypeAheadWouldBeLost() {
    if (RepliesOutstanding(g_host.input, g_host.flow.status_requested)) return false;
    int waiting = 0;
    return ioctl(g_host.tty.fd, FIONREAD, &waiting) == 0 && waiting > 0 && !line::CanGiveBackInput(g_host.tty.fd);
}

// A signal that would end the process: the terminal is put back as after a
// break (the last frame within a second), then the process dies of it.
void TakeFatalSignal() {
    if (posix::g_fatal_signal == 0) return;
    if (g_host.break_write_deadline == posix::kNoDeadline)
        g_host.break_write_deadline = posix::Now() + posix::kBreakWriteTimeout;
    RestoreTerminal();
    posix::DieOfFatalSignal();
}

// Continued in the background (`bg`), the program stops again at once and
// takes the terminal only once the shell has given it the foreground (`fg`);
// a break or a fatal signal meanwhile ends it with the terminal untouched,
// as it was given back before the stop.
void TakeJobControl() {
    if (g_host.restored || g_host.tty.fd < 0) {
        // The terminal is the shell's again already.
        if (posix::g_stop_requested) posix::StopAsAsked();
        posix::g_continued = 0;
        return;
    }
    if (posix::g_stop_requested) {
        posix::g_continued = 0;
        LendTerminal();
        // Continued while the terminal was being handed back (a stop and a
        // continue sent at once): stopping now would wait for a continue
        // that has come already.
        if (posix::g_continued)
            posix::g_stop_requested = 0;
        else
            posix::StopAsAsked();
        posix::g_continued = 1;
    }
    if (!posix::g_continued) return;
    posix::g_continued = 0;
    if (g_host.tty.lent || !posix::InForeground(g_host.tty.fd)) TakeTty(g_host.tty);
    if (g_host.tty.lent) return;
    RedrawEverything();
    Present();
}

// Every way out passes here once. A terminal lent (the program stopped, and
// ended before it was in the foreground again) is as it was found already.
void RestoreTerminal() {
    if (g_host.restored || g_host.tty.fd < 0) return;
    g_host.restored = true;
    if (!g_host.tty.lent && posix::InForeground(g_host.tty.fd))
        HandBack(true);
    else
        g_host.figures.stats.exit_ns = posix::MonotonicNs(posix::Now());
    CloseTty(g_host.tty);
}

}  // namespace terminal
