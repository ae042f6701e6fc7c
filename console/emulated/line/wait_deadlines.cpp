// A wait's deadlines, the earliest of them.
#include "console/emulated/line/wait_deadlines.h"

#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/timeouts.h"

namespace line {

Duration SequenceTimeout(bool in_reply_form, bool reply_owed) {
    // Both must hold: a key's own sequence can begin with CSI too, so with no reply owed it gets
    // the key's time-out.
    return in_reply_form && reply_owed ? kSplitReplyTimeout : posix::kSequenceTimeout;
}

Instant EarliestOf(const WaitDeadlines& deadlines) {
    Instant earliest = deadlines.caller;
    for (const Instant at : {deadlines.frame_goes, deadlines.replies_given_up, deadlines.next_write, deadlines.sequence,
                             deadlines.settings_check, deadlines.key_timeout})
        if (at < earliest) earliest = at;
    return earliest;
}

Duration UntilEarliest(const WaitDeadlines& deadlines, Instant now) {
    const Instant earliest = EarliestOf(deadlines);
    // Tested before the subtraction: the distance to kNoDeadline would pass for a real time-out
    // instead of none. A deadline already passed gives zero, not a negative wait.
    if (earliest == posix::kNoDeadline) return posix::kNoTimeout;
    return earliest > now ? earliest - now : Duration::zero();
}

}  // namespace line
