// The start-up queries written, and their replies read without eating keys.
#include "console/emulated/hosts/player/startup_queries.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/pc_keys.h"
#include "console/emulated/line/cursor_reports.h"
#include "console/emulated/line/line_input.h"
#include "console/emulated/line/output_flow.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"
#include "console/emulated/posix/write_all.h"

namespace terminal {
namespace {

// Ctrl-\, byte 1Ch.
const uint16_t kQuitKeystroke = Keystroke(0x2B, 0x1C);

InputEvent StatusAnswer() {
    InputEvent event{};
    event.kind = InputKind::kStatusReport;
    return event;
}

bool StatusOwed(const TerminalInput& input) { return input.replies.status_reports < input.status_requested; }

// A status answer nothing owes, and a cursor report none is owed or due
// for, is an echo of an answer taken: nothing, never a key.
void TakeStrictReply(TerminalInput& input, const InputEvent& event) {
    if (event.kind == InputKind::kStatusReport) {
        line::NoteStatusReport(input.cursor_reports);
        if (StatusOwed(input)) TakeReply(input.replies, input.palette, event);
        return;
    }
    if (event.kind != InputKind::kCursorReport) return TakeReply(input.replies, input.palette, event);
    const bool owed = input.replies.expected.cursor_report_expected;
    switch (line::TakeCursorReport(input.cursor_reports, input.last_byte_at, owed, StatusOwed(input))) {
        case line::CursorReportIs::kAnswer: TakeReply(input.replies, input.palette, event); break;
        case line::CursorReportIs::kStatusAnswer: TakeReply(input.replies, input.palette, StatusAnswer()); break;
        case line::CursorReportIs::kEcho: break;
    }
}

}  // namespace

void ResetTerminalInput(TerminalInput& input) {
    ResetDecoder(input.decoder);
    ClearReplies(input.replies);
    ClearFoundPalette(input.palette);
    line::ClearTypedKeys(input.held);
    input.cursor_reports = line::CursorReports{};
    input.status_requested = 0;
    input.attributes_answered_at = posix::kNoDeadline;
}

bool TakeInputEvents(TerminalInput& input, const InputEvents& events, bool key_waited_for) {
    bool key = false;
    for (uint8_t i = 0; i < events.count; ++i) {
        const InputEvent& event = events.items[i];
        if (event.kind == InputKind::kKey && event.keystroke == kQuitKeystroke) {
            // The quit key, read as a byte rather than raised as SIGQUIT (which
            // may have been ignored from the start): the break itself.
            posix::SignalBreak();
        } else if (event.kind == InputKind::kKey) {
            if (key_waited_for)
                emu::DeliverKeystroke(event.keystroke);
            else
                line::HoldTypedKey(input.held, event.keystroke, input.bytes_of_event);
            key = true;
        } else {
            TakeStrictReply(input, event);
        }
        input.bytes_of_event.clear();
    }
    return key;
}

bool TakeInputByte(TerminalInput& input, uint8_t byte, bool key_waited_for) {
    input.bytes_of_event += static_cast<char>(byte);
    // The clock is read once an event is complete, not for every byte of
    // it: the time an answer came is all that is measured.
    ReplyExpectations expected = input.replies.expected;
    if (DecoderPending(input.decoder) &&
        line::CursorReportExpected(input.cursor_reports, input.last_byte_at, StatusOwed(input)))
        expected.cursor_report_expected = true;
    InputEvents events{};
    FeedInputByte(input.decoder, byte, expected, events);
    // A sequence too long to keep is no key, so none of its bytes is ever
    // given back: what is kept for that stays a key's length, whatever
    // comes.
    if (DecoderInLongReply(input.decoder)) input.bytes_of_event.clear();
    if (events.count > 0) input.last_byte_at = posix::Now();
    const uint32_t reports_before = input.replies.status_reports;
    const bool key = TakeInputEvents(input, events, key_waited_for);
    if (input.replies.status_reports != reports_before)
        input.status_answered_at[input.replies.status_reports % TerminalInput::kTimedAnswers] = input.last_byte_at;
    return key;
}

bool TakeInputBytes(TerminalInput& input, const uint8_t* bytes, size_t count, bool key_waited_for) {
    bool key = false;
    for (size_t i = 0; i < count;) {
        const size_t body = StringBodyBytes(input.decoder, bytes + i, count - i);
        if (body > 0) {
            i += body;
            continue;
        }
        if (TakeInputByte(input, bytes[i++], key_waited_for && !key)) key = true;
    }
    return key;
}

bool DeliverHeldKey(TerminalInput& input) {
    uint16_t keystroke;
    if (!line::TakeTypedKey(input.held, keystroke)) return false;
    emu::DeliverKeystroke(keystroke);
    return true;
}

bool RepliesOutstanding(const TerminalInput& input, uint32_t status_requested) {
    const TerminalReplies& replies = input.replies;
    if (replies.last_report_outstanding) return true;
    return (replies.attributes_asked && !replies.attributes_answered && !replies.attributes_given_up) ||
           (replies.answered_any && replies.status_reports < status_requested);
}

// Replies sit in the input queue ahead of keys typed after them, so stopping
// the moment the last reply is complete leaves those keys where they are.
void ReadRepliesUntil(Tty& tty, TerminalInput& input, uint32_t status_requested, posix::Instant deadline,
                      posix::Duration quiet) {
    line::ReplyLook look = line::StartReplyLook(deadline, quiet);
    uint8_t block[line::kReplyBlockBytes];
    size_t count = 0;
    while (RepliesOutstanding(input, status_requested) && !tty.input_gone) {
        const line::LookRead got = line::NextReplyBytes(look, tty.fd, DecoderInLongReply(input.decoder), block, count);
        if (got == line::LookRead::kGone) tty.input_gone = true;
        if (got != line::LookRead::kBytes) return;
        TakeInputBytes(input, block, count, false);
        if (input.replies.attributes_answered && input.attributes_answered_at == posix::kNoDeadline)
            input.attributes_answered_at = posix::Now();
    }
}

// Where the cursor stands, whether synchronized output is known and, unless
// the terminal is known to print them, what its colours are; the device
// attributes query goes last, as its answer closes the batch. A status
// request goes just ahead of it: terminals answer in order, so one whose
// device attributes answer comes with no status answer before it never
// answers status requests (st does not), and frames never wait for one.
size_t QueryTerminal(Tty& tty, TerminalInput& input, const char* term_name) {
    std::string queries = kCursorPositionRequest;
    queries += kSynchronizedUpdateQuery;
    const bool prints_osc = term_name != nullptr && strncmp(term_name, "linux", 5) == 0;
    if (!prints_osc) {
        for (int slot = 0; slot < kForegroundSlot; ++slot) {
            char entry[8];
            const int length = snprintf(entry, sizeof entry, "%d;?", slot);
            queries += kOscPaletteEntry;
            queries.append(entry, static_cast<size_t>(length));
            queries += kStringTerminator;
        }
        queries += std::string(kOscForeground) + "?" + kStringTerminator;
        queries += std::string(kOscBackground) + "?" + kStringTerminator;
    }
    queries += kStatusRequest;
    queries += kDeviceAttributesRequest;
    if (posix::WriteAll(tty.fd, queries.data(), queries.size(), true) != 0) return 0;
    input.replies.expected.cursor_report_expected = true;
    input.replies.attributes_asked = true;
    input.status_requested = 1;
    TtySize(tty, input.replies.columns, input.replies.rows);
    // Keys typed before the replies came are read on the way to them and
    // held; keys typed after the replies stay in the queue.
    ReadRepliesUntil(tty, input, 0, posix::Now() + kQueryTimeout);
    // A slow link's reports still come, and are read at the panel's wait at
    // the latest; only the form a key can take stops counting as one.
    input.replies.query_window_over = true;
    return queries.size();
}

}  // namespace terminal
