// The Host* functions of the emulated PC over a caller's connection: frames
// drawn at the waits and skipped while the caller is behind, the palette or
// the cells taking the fades, the closing screen drained before the end.
#include <stdlib.h>
#include <unistd.h>

#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/palette_set.h"
#include "console/emulated/ansi/render_ansi_bbs.h"
#include "console/emulated/hosts/door/door_state.h"
#include "console/emulated/line/lost_answers.h"
#include "console/emulated/machine/host.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/emulated/posix/show_stats.h"
#include "console/emulated/posix/timeouts.h"

namespace door {
namespace {

// How long the end waits for a caller who takes nothing before it gives
// the closing screen up.
constexpr posix::Duration kDrainStallTimeout = posix::seconds(10);

bool InOpening() { return !g_door.view.owned && emu::g_machine.mode_sets == g_door.view.mode_sets_at_start; }

// The ANSI colours the screen shows; in the opening, whatever the caller's
// screen as found used, which could be any.
void ColoursInUse(bool (&used)[16]) {
    for (bool& u : used) u = InOpening();
    if (InOpening()) return;
    for (const auto& row : emu::g_machine.text)
        for (const emu::Cell& cell : row) {
            used[terminal::AnsiIndexOfTextColour(cell.attribute & 0x0F)] = true;
            used[terminal::AnsiIndexOfTextColour((cell.attribute >> 4) & 0x07)] = true;
        }
}

// Every text colour whose colour moved is pointed at its new colour in the
// caller's palette (entry 0 never moves: the darkening leaves it), in as
// few OSC 4 strings as the player sends.
void AppendPaletteChanges(std::string& out) {
    bool used[16];
    ColoursInUse(used);
    terminal::PaletteSet set;
    for (uint8_t colour = 1; colour < 16; ++colour) {
        const uint8_t ansi = terminal::AnsiIndexOfTextColour(colour);
        const emu::Rgb6 now = emu::TextColour(colour);
        if (!used[ansi] || now == g_door.palette_sent[ansi]) continue;
        terminal::AppendPalettePair(out, set, ansi, now);
        g_door.palette_sent[ansi] = now;
        g_door.palette_touched = true;
    }
    terminal::ClosePaletteSet(out, set);
}

// `at_wait`: the screen stands, so a status request follows where the
// caller answers them.
void Send(std::string& bytes, bool at_wait) {
    if (bytes.empty()) return;
    size_t queued = bytes.size();
    if (at_wait)
        queued = QueueFrame(g_door.flow, bytes);
    else
        QueueOutput(g_door.flow, bytes);
    posix::CountWrite(g_door.figures, queued, posix::MonotonicNs(posix::Now()));
    bytes.clear();
}

// `at_wait`: the show is about to wait, so the screen stands as a scene or a
// step of a fade; only then is plain text sent and a status request added.
void Present(bool at_wait) {
    std::string& frame = g_door.frame;
    if (g_door.plain) {
        if (at_wait) plain::RenderPlainText(g_door.plain_view, emu::g_machine, frame);
        Send(frame, false);
        return;
    }
    terminal::RenderFrame(g_door.view, emu::g_machine, frame);
    if (g_door.view.palette_indices) AppendPaletteChanges(frame);
    Send(frame, at_wait);
}

void EndDarkening() { posix::EndDarkening(g_door.figures); }

// How long the end waits for the replies still owed once the closing
// screen is out.
constexpr posix::Duration kOwedRepliesTimeout = posix::seconds(1);

// The closing screen is the one frame that must arrive whole; the caller's
// line is kept going meanwhile, so a hang-up still ends the door at once.
// After a break, all of it within a second.
void Drain() {
    const posix::Instant deadline = g_door.break_seen ? posix::Now() + posix::kBreakWriteTimeout : posix::kNoDeadline;
    line::DrainOutput(g_door.flow, deadline, kDrainStallTimeout,
                      [](posix::Instant until) { ServiceLine(until, LineWait::kDeadline); });
    const posix::Instant owed_deadline = posix::Now() + kOwedRepliesTimeout;
    CollectOwedReplies(deadline < owed_deadline ? deadline : owed_deadline);
}

}  // namespace
}  // namespace door

namespace emu {

using door::g_door;

uint64_t HostNowUs() { return posix::MicrosecondsIn(posix::Now() - g_door.epoch); }

void HostWaitUntilUs(uint64_t time_us, WaitKind kind) {
    if (kind == WaitKind::kRetrace) {
        posix::CountRetraceWait(g_door.figures, HostNowUs());
        // An answer that has not come in its time is taken as lost, and
        // after a few lost the caller is asked no more.
        while (line::TakeLostStatus(g_door.flow, posix::Now())) {
        }
        // A frame sent while the caller is still taking earlier ones would
        // only add to the lag: the step is skipped, the next frame draws the
        // newest state.
        if (!ReadyForFrame(g_door.flow, posix::Now()) && !g_door.plain)
            posix::CountFrameSkipped(g_door.figures);
        else
            door::Present(true);
    } else {
        door::EndDarkening();
        door::Present(true);
    }
    door::ServiceLine(g_door.epoch + posix::microseconds(time_us), door::LineWait::kDeadline);
    if (kind == WaitKind::kRetrace) posix::CountRetracePassed(g_door.figures, HostNowUs());
}

void HostWaitForKeystroke() {
    door::EndDarkening();
    door::Present(true);
    if (!g_door.key_wait_started) {
        g_door.key_wait_started = true;
        g_door.key_wait_start = posix::Now();
    }
    door::ServiceLine(posix::kNoDeadline, door::LineWait::kKey);
}

void HostPollInput() { door::PollLine(); }

// Keys held in the decoder go; the telnet filter keeps its place, as a
// command half-read is still a command.
void HostDiscardTypeAhead() { terminal::ResetDecoder(g_door.decoder); }

void HostPresent() {
    door::EndDarkening();
    door::Present(false);
    door::PollLine();
}

// A run-time error's report is for the board's operator, never the caller.
void HostWriteStandardOutput(const char* bytes, size_t length) { (void)!write(STDERR_FILENO, bytes, length); }

void HostExit(uint8_t exit_code) {
    // The show has written its own "^C" for a break; one during the drain
    // that follows is no new one.
    if (g_door.break_seen) g_door.ending = true;
    door::EndDarkening();
    std::string& frame = g_door.frame;
    if (g_door.plain) {
        plain::RenderPlainText(g_door.plain_view, emu::g_machine, frame);
    } else {
        terminal::RenderExit(g_door.view, emu::g_machine, frame);
        if (g_door.palette_touched) frame += terminal::kPaletteReset;
    }
    door::Send(frame, false);
    door::Drain();
    door::RestoreConnection(OutputPending(g_door.flow));
    posix::WriteStatsIfAsked(g_door.figures.stats);
    exit(exit_code);
}

}  // namespace emu
