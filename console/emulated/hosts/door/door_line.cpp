// The caller's connection while the show plays: keys and telnet commands
// in, the carried-over output out, a hang-up noticed at once.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/emulated/hosts/door/door_state.h"
#include "console/emulated/line/cursor_reports.h"
#include "console/emulated/line/line_input.h"
#include "console/emulated/line/line_session.h"
#include "console/emulated/line/lost_answers.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"
#include "console/emulated/posix/timeouts.h"

namespace door {

Door g_door;

namespace {

using posix::Instant;
using posix::Now;
// Any key ends the panel's wait; which one the time-out presses is of no
// account.
constexpr uint16_t kEnterKeystroke = 0x1C0D;

// Inside the show's break window the show writes its own "^C" and ends;
// anywhere else (the start-up's wait, the closing drain) the door does.
void TakeBreak() {
    g_door.break_seen = true;
    if (emu::g_machine.break_vector_hooked)
        emu::RaiseCtrlBreak();
    else if (!g_door.ending)
        EndOnBreak();
}

bool InputHeld() { return line::QueuedBytes(g_door.flow) >= kInputHoldBytes; }

// A status answer owed: the start-up's, or a frame's.
bool StatusOwed() { return !g_door.start_status_answered || line::StatusUnanswered(g_door.flow) > 0; }

void TakeStatusAnswer() {
    // The start-up's answer measures the round trip (and so the reading
    // pace) the frames' answers are first waited for by.
    if (!g_door.start_status_answered)
        CountRoundTrip(g_door.flow, g_door.last_input - g_door.queries_sent, g_door.query_bytes);
    g_door.start_status_answered = true;
    // A caller given up on for its lost answers is not asked again for one
    // that comes late after all.
    if (!line::StatusGivenUp(g_door.flow)) g_door.flow.asks_status = !g_door.line_mode_caller;
    TakeStatusReport(g_door.flow);
    g_door.status_report_read = true;
}

// The report owed, a status answer from a caller that answers so, or the
// echo of one taken: never a key.
void TakeCursorReport(const terminal::InputEvent& event) {
    const bool owed = g_door.expected.cursor_report_expected;
    switch (line::TakeCursorReport(g_door.cursor_reports, g_door.last_input, owed, StatusOwed())) {
        case line::CursorReportIs::kAnswer:
            g_door.cursor_reported = true;
            g_door.expected.cursor_report_expected = false;
            g_door.cursor_row = event.row;
            g_door.cursor_column = event.column;
            break;
        case line::CursorReportIs::kStatusAnswer: TakeStatusAnswer(); break;
        case line::CursorReportIs::kEcho: break;
    }
}

void TakeDecoderEvents(const terminal::InputEvents& events) {
    for (uint8_t i = 0; i < events.count; ++i) {
        const terminal::InputEvent& event = events.items[i];
        switch (event.kind) {
            case terminal::InputKind::kKey: emu::DeliverKeystroke(event.keystroke); break;
            case terminal::InputKind::kCursorReport: TakeCursorReport(event); break;
            case terminal::InputKind::kFeatureReport:
                if (event.palette_settable) g_door.palette_settable = true;
                break;
            case terminal::InputKind::kPaletteReply: g_door.palette_settable = true; break;
            case terminal::InputKind::kStatusReport:
                line::NoteStatusReport(g_door.cursor_reports);
                TakeStatusAnswer();
                break;
            case terminal::InputKind::kModeReport:
            case terminal::InputKind::kDeviceAttributes:
            case terminal::InputKind::kForegroundReply:
            case terminal::InputKind::kBackgroundReply:
            case terminal::InputKind::kIgnored: break;
        }
    }
}

void TakeInputByte(uint8_t byte) {
    if (g_door.telnet_input) {
        const TelnetOutput out = FeedTelnetByte(g_door.telnet, byte);
        if (out.reply_length > 0) QueueOutput(g_door.flow, reinterpret_cast<const char*>(out.reply), out.reply_length);
        if (out.ctrl_break) TakeBreak();
        if (!out.has_data) return;
        byte = out.data;
    }
    // A caller that has not answered the cursor query for this long never
    // will: CSI 1 ; m R is from then on its Shift-F3 and the like.
    if (g_door.expected.cursor_report_expected && Now() - g_door.queries_sent >= line::kReplyGiveUp)
        g_door.expected.cursor_report_expected = false;
    terminal::ReplyExpectations expected = g_door.expected;
    if (line::CursorReportExpected(g_door.cursor_reports, g_door.last_input, StatusOwed()))
        expected.cursor_report_expected = true;
    terminal::InputEvents events{};
    terminal::FeedInputByte(g_door.decoder, byte, expected, events);
    TakeDecoderEvents(events);
}

// What the caller sent, read a block at a time.
bool TakeInput(const uint8_t* bytes, size_t count) {
    g_door.last_input = Now();
    g_door.status_report_read = false;
    bool line_end = false;
    for (size_t i = 0; i < count; ++i) {
        line_end = line_end || bytes[i] == '\n' || bytes[i] == '\r';
        TakeInputByte(bytes[i]);
    }
    // The start-up's answers, late and in one read with a line end: the
    // caller's terminal holds its input until Enter (a caller's own
    // terminal in line mode, as ssh -T leaves it), and a status request
    // answered that way would be answered into the caller's shell after
    // the door. No more are asked.
    if (g_door.start_unanswered && g_door.status_report_read && line_end) {
        g_door.line_mode_caller = true;
        g_door.flow.asks_status = false;
    }
    return false;
}

// Only called when poll said there is something to read (or an end to
// see), so it never blocks.
void ReadInput() {
    uint8_t bytes[line::kReplyBlockBytes];
    size_t count = 0;
    const line::InputRead got = line::ReadInput(g_door.input_fd, g_door.input_socket, bytes, sizeof bytes, count);
    // End of file, a reset connection, a terminal gone (EIO): the caller
    // has hung up.
    if (got == line::InputRead::kGone) HangUp();
    if (got == line::InputRead::kBytes) TakeInput(bytes, count);
}

void TakeBreakSignal() {
    if (posix::TakeBreakSignal()) TakeBreak();
}

bool RepliesOwed() {
    if (line::StatusUnanswered(g_door.flow) > 0) return true;
    return g_door.expected.cursor_report_expected && Now() - g_door.queries_sent < line::kReplyGiveUp;
}

// Waits its own way for the line, so the drain reads the caller meanwhile.
void DrainWait(Instant until) { ServiceLine(until, LineWait::kDeadline); }

bool WaitOver(const line::WaitCall& call, Instant now) {
    switch (static_cast<LineWait>(call.purpose)) {
        case LineWait::kKey: return !emu::KeyboardEmpty();
        case LineWait::kStartAnswers: return now >= call.deadline || !g_door.expected.cursor_report_expected;
        case LineWait::kOwedReplies: return now >= call.deadline || !RepliesOwed();
        case LineWait::kDeadline: break;
    }
    return now >= call.deadline;
}

// The break is taken with the signals held, before the pass's push.
bool TakeHeldSignals() {
    TakeBreakSignal();
    return false;
}

void PlanPass(const line::WaitCall& call, Instant now, line::LinePass& pass) {
    const auto wait = static_cast<LineWait>(call.purpose);
    if (wait != LineWait::kKey) pass.deadlines.caller = call.deadline;
    // The cursor report stops being owed at the give-up, with no input to
    // show it.
    if (wait == LineWait::kOwedReplies && g_door.expected.cursor_report_expected)
        pass.deadlines.replies_given_up = g_door.queries_sent + line::kReplyGiveUp;
    const Instant write = NextWrite(g_door.flow, now);
    if (write > now) pass.deadlines.next_write = write;
    pass.sequence_from = g_door.last_input;
    // While the caller takes nothing, what it sends stays unread too.
    pass.input_events = static_cast<short>(InputHeld() ? 0 : POLLIN);
    pass.output_events = static_cast<short>(write <= now ? POLLOUT : 0);
}

void TakeWriteResult(int error) {
    if (error != 0) HangUp();
}

bool SequencePending() { return terminal::DecoderPending(g_door.decoder); }

bool ResolveSequence() {
    terminal::InputEvents events{};
    terminal::ResolvePendingInput(g_door.decoder, events);
    TakeDecoderEvents(events);
    return false;
}

void PressKeyOnTimeOut() {
    if (emu::KeyboardEmpty()) emu::DeliverKeystroke(kEnterKeystroke);
}

const line::LineSession& CallerSession() {
    static line::LineSession session;
    session.input_fd = g_door.input_fd;
    session.output_fd = g_door.output_fd;
    session.input_socket = g_door.input_socket;
    session.read_bytes = line::kReplyBlockBytes;
    session.push_every_pass = true;
    session.flow = &g_door.flow;
    session.sequence_pending = SequencePending;
    session.resolve_sequence = ResolveSequence;
    session.signals_came = TakeHeldSignals;
    session.wait_over = WaitOver;
    session.plan = PlanPass;
    session.take_write_result = TakeWriteResult;
    session.take_bytes = TakeInput;
    session.hang_up = HangUp;
    session.key_timed_out = PressKeyOnTimeOut;
    return session;
}

}  // namespace

void ServiceLine(Instant deadline, LineWait wait) {
    line::WaitCall call{deadline, static_cast<uint8_t>(wait), posix::kNoDeadline};
    if (wait == LineWait::kKey && g_door.options.key_timeout_s != 0)
        call.key_timeout = g_door.key_wait_start + posix::seconds(g_door.options.key_timeout_s);
    line::WaitOnLine(CallerSession(), call);
}

void PollLine() {
    TakeBreakSignal();
    pollfd readable{g_door.input_fd, POLLIN, 0};
    if (!InputHeld() && poll(&readable, 1, 0) > 0) ReadInput();
    if (PushOutput(g_door.flow, Now()) != 0) HangUp();
}

void CollectOwedReplies(Instant deadline) { ServiceLine(deadline, LineWait::kOwedReplies); }

void EndOnBreak() {
    g_door.ending = true;
    const Instant deadline = Now() + posix::kBreakWriteTimeout;
    line::QueueOutput(g_door.flow, "^C", 2);
    line::DrainOutput(g_door.flow, deadline, line::kNoStallTimeout, DrainWait);
    CollectOwedReplies(deadline);
    RestoreConnection(line::OutputPending(g_door.flow));
    posix::WriteStatsIfAsked(g_door.figures.stats);
    exit(255);
}

void RestoreConnection(bool line_gone) {
    if (g_door.restored) return;
    g_door.restored = true;
    posix::ForgetFaultRestore();
    posix::PrepareFaultFlagsRestore(-1, 0);
    // Output that will never drain must not hold the settings back.
    if (g_door.raw_mode) posix::LeaveRawMode(g_door.input_fd, g_door.saved_settings, line_gone ? TCSANOW : TCSADRAIN);
    if (g_door.saved_output_flags >= 0) fcntl(g_door.output_fd, F_SETFL, g_door.saved_output_flags);
}

void HangUp() {
    RestoreConnection(true);
    posix::WriteStatsIfAsked(g_door.figures.stats);
    exit(255);
}

}  // namespace door
