// The one wait on a line, each pass planned by its host.
#include "console/emulated/line/line_session.h"

#include <poll.h>

#include "console/emulated/line/line_input.h"
#include "console/emulated/posix/break_signals.h"

namespace line {

namespace {

// Reads what the input has (poll said readable, or an end to see), so it
// never blocks; true ends the wait.
bool ReadLine(const LineSession& session) {
    uint8_t bytes[kReplyBlockBytes];
    const size_t wanted = session.read_size != nullptr ? session.read_size() : session.read_bytes;
    const size_t capacity = wanted < sizeof bytes ? wanted : sizeof bytes;
    size_t count = 0;
    const InputRead got = ReadInput(session.input_fd, session.input_socket, bytes, capacity, count);
    // End of file, a reset connection, a terminal gone (EIO).
    if (got == InputRead::kGone) session.hang_up();
    return got == InputRead::kBytes && session.take_bytes(bytes, count);
}

}  // namespace

void WaitOnLine(const LineSession& session, const WaitCall& call) {
    const bool one_fd = session.output_fd < 0;
    for (;;) {
        const posix::HeldSignals held = posix::HoldSignals();
        if (session.signals_came != nullptr && session.signals_came()) {
            posix::LetSignalsIn(held);
            if (session.take_signals()) return;
            continue;
        }
        const Instant now = posix::Now();
        if (session.push_every_pass) session.take_write_result(PushOutput(*session.flow, now));
        if (session.wait_over != nullptr && session.wait_over(call, now)) {
            posix::LetSignalsIn(held);
            return;
        }
        LinePass pass;
        pass.sequence_pending = session.sequence_pending();
        session.plan(call, now, pass);
        if (pass.sequence_pending) {
            const bool in_reply_form = session.sequence_in_reply_form != nullptr && session.sequence_in_reply_form();
            pass.deadlines.sequence = pass.sequence_from + SequenceTimeout(in_reply_form, pass.reply_owed);
        }
        pass.deadlines.key_timeout = call.key_timeout;

        pollfd fds[2] = {{session.input_fd, pass.input_events, 0}, {session.output_fd, pass.output_events, 0}};
        if (one_fd) fds[0].events = static_cast<short>(fds[0].events | pass.output_events);
        const int ready = posix::PollLettingSignalsIn(fds, one_fd ? 1 : 2, UntilEarliest(pass.deadlines, now), held);
        if (ready < 0) continue;
        const short output_revents = one_fd ? fds[0].revents : fds[1].revents;
        const short input_revents = static_cast<short>(fds[0].revents & ~(one_fd ? POLLOUT : 0));
        // The clock is read for a paced line only.
        if (output_revents & POLLOUT) session.take_write_result(PushOutput(*session.flow));
        if (session.after_poll != nullptr) session.after_poll(pass, ready == 0);
        if (input_revents != 0 && ReadLine(session)) return;
        if (!one_fd && (output_revents & (POLLERR | POLLHUP))) session.hang_up();
        // The clock is read after the poll only where a time-out may be up.
        if (!pass.sequence_pending && call.key_timeout == posix::kNoDeadline) continue;
        const Instant after = posix::Now();
        if (pass.sequence_pending && after >= pass.deadlines.sequence && session.sequence_pending() &&
            session.resolve_sequence())
            return;
        if (after >= call.key_timeout && session.key_timed_out != nullptr) session.key_timed_out();
    }
}

}  // namespace line
