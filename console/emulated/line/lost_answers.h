// When an answer the far end owes counts as lost, and when it is asked no
// more: one rule, and its constants, for the player's terminal and the
// door's caller alike.
#pragma once

#include <stdint.h>

#include "console/emulated/line/output_flow.h"
#include "console/emulated/posix/clock.h"

namespace line {

// A slow line's replies to the start-up queries still come after the
// start-up's own wait, and are read as they come; only after this long is a
// terminal (or a caller) taken to answer nothing at all, and what it sends
// from then on is keys.
constexpr Duration kReplyGiveUp = posix::seconds(5);

// How long an answer may be waited for before it counts as lost: the wait a
// host works out (twice the slowest round trip, say) held to these bounds,
// so that a fast line still allows a scheduling hiccup and a slow one never
// holds the show for long.
constexpr Duration kLeastLossWait = posix::seconds(1);
constexpr Duration kMostLossWait = posix::seconds(10);
Duration BoundedLossWait(Duration wait);

// The least a frame waits for the latest frame's answer before it goes
// without it (AnswerDueWait): two frames at 70 Hz, room for a scheduling
// hiccup of a far end that answers everything.
constexpr Duration kLeastAnswerDueWait = posix::milliseconds(30);

// After this many status answers lost the far end is asked no more, as one
// that never answers.
constexpr uint32_t kLostAnswersGiveUp = 3;

// Frames wait for no status answer from here on, and the way out for none.
void StopAskingStatus(OutputFlow& flow);

// Writes off the oldest unanswered status request where its time is up
// (WriteOffLostStatus) and, once kLostAnswersGiveUp are lost, stops asking;
// returns whether it wrote one off.
bool TakeLostStatus(OutputFlow& flow, Instant now);

// When a frame held for a status answer goes without it: the answer
// overdue or lost, whichever comes first; never while none is owed.
Instant HeldFrameGoesAt(const OutputFlow& flow);

// How long the way out waits for a reply still owed without a byte
// coming: twice the slowest round trip measured, held to the loss wait's
// bounds.
Duration OwedReplyQuiet(const OutputFlow& flow);

// A far end that answers status requests answers each as it reads it: one
// that has sent nothing at all since the line took the latest
// (`last_byte_at` the last it sent) has stopped reading (a frozen window, a
// link stalled) rather than being slow to answer.
bool StoppedReading(const OutputFlow& flow, Instant last_byte_at);

// Whether the next frame may go, once the status answers read (`reports`
// in all) are taken, each at the time it came where that is still known
// (`answered_at`, a ring of `timed` by answer number) and at `now` where
// not; an answer that has not come in its time is taken as lost, and after
// a few lost the far end is asked no more.
bool ReadyAfterAnswers(OutputFlow& flow, uint32_t& reports, const Instant* answered_at, uint32_t timed, Instant now);

// Whether the far end has been given up on as one that loses its answers:
// a late answer then asks nothing again.
bool StatusGivenUp(const OutputFlow& flow);

}  // namespace line
