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

bool StatusGivenUp(const OutputFlow& flow) { return flow.status_lost >= kLostAnswersGiveUp; }

}  // namespace line
