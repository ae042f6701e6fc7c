// The lost-answer rule: the loss wait's bounds, the write-off and the give-up.
#include "console/emulated/line/lost_answers.h"

namespace line {

Duration BoundedLossWait(Duration wait) {
    if (wait < kLeastLossWait) return kLeastLossWait;
    if (wait > kMostLossWait) return kMostLossWait;
    return wait;
}

void StopAskingStatus(OutputFlow& flow) {
    flow.asks_status = false;
    flow.awaits_status = false;
    flow.status_answered = flow.status_requested;
}

bool TakeLostStatus(OutputFlow& flow, Instant now) {
    if (!WriteOffLostStatus(flow, now)) return false;
    if (StatusGivenUp(flow)) StopAskingStatus(flow);
    return true;
}

Instant HeldFrameGoesAt(const OutputFlow& flow) {
    const Instant lost_at = StatusLostAt(flow);
    const Instant due_at = AnswerDueAt(flow);
    return due_at < lost_at ? due_at : lost_at;
}

Duration OwedReplyQuiet(const OutputFlow& flow) { return BoundedLossWait(2 * flow.slowest_round_trip); }

bool StoppedReading(const OutputFlow& flow, Instant last_byte_at) {
    const Instant written_at = LatestRequestWrittenAt(flow);
    return written_at != posix::kNoDeadline && last_byte_at < written_at;
}

bool StatusGivenUp(const OutputFlow& flow) { return flow.status_lost >= kLostAnswersGiveUp; }

bool ReadyAfterAnswers(OutputFlow& flow, uint32_t& reports, const Instant* answered_at, uint32_t timed, Instant now) {
    while (flow.status_answered < reports && StatusUnanswered(flow) > 0) {
        // Answers written off meanwhile have no time of their own.
        const uint32_t answer = flow.status_answered + 1;
        const bool in_time = reports - answer < timed && flow.status_lost == 0;
        TakeStatusReport(flow, in_time ? answered_at[answer % timed] : now);
    }
    // Answers written off (and, once given up, all still owed) are no
    // answers still to come.
    if (TakeLostStatus(flow, now) && reports < flow.status_answered) reports = flow.status_answered;
    return ReadyForFrame(flow, now);
}

}  // namespace line
