// Every deadline one wait on the line takes, for the player's terminal and
// the door's caller alike: the caller's own, a held frame's (its answer
// overdue or lost), the start-up replies' give-up, the pace's next byte,
// the escape-sequence time-out, the settings' re-check and the key
// time-out. The wait ends at the earliest.
#pragma once

#include "console/emulated/posix/clock.h"

namespace line {

using posix::Duration;
using posix::Instant;

// A reply the far end owes may come split by a slow link's pauses: begun
// in a reply's form, it has this long to be finished. A key's sequence
// comes in one burst: an ESC with nothing behind it for
// posix::kSequenceTimeout was the Escape key.
constexpr Duration kSplitReplyTimeout = posix::seconds(1);

// How often a key wait looks whether something outside changed a
// terminal's settings: a key that an `stty sane` left in the line editor is
// seen this soon after raw mode is back.
constexpr Duration kSettingsCheckInterval = posix::milliseconds(250);

// The time-out of a sequence begun: a split reply's where it has a reply's
// form (CSI, OSC, DCS and the other strings) while a reply is owed, a key's
// otherwise.
Duration SequenceTimeout(bool in_reply_form, bool reply_owed);

struct WaitDeadlines {
    Instant caller = posix::kNoDeadline;
    Instant frame_goes = posix::kNoDeadline;
    Instant replies_given_up = posix::kNoDeadline;
    Instant next_write = posix::kNoDeadline;
    Instant sequence = posix::kNoDeadline;
    Instant settings_check = posix::kNoDeadline;
    Instant key_timeout = posix::kNoDeadline;
};

Instant EarliestOf(const WaitDeadlines& deadlines);
// From `now` to the earliest, none once it has passed; posix::kNoTimeout
// without any.
Duration UntilEarliest(const WaitDeadlines& deadlines, Instant now);

}  // namespace line
