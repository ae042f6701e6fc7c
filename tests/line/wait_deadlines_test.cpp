// One wait's deadlines: the earliest ends it, none is no time-out, and a
// split reply has longer than a key's sequence only while a reply is owed.
#include <gtest/gtest.h>

#include "console/emulated/line/wait_deadlines.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/timeouts.h"

namespace {

using posix::milliseconds;

posix::Instant At(int ms) { return posix::Instant(milliseconds(ms)); }

TEST(WaitDeadlines, TheEarliestEndsTheWait) {
    line::WaitDeadlines none;
    EXPECT_EQ(posix::kNoDeadline, line::EarliestOf(none));
    EXPECT_EQ(posix::kNoTimeout, line::UntilEarliest(none, At(0)));
    line::WaitDeadlines d;
    d.caller = At(900);
    d.key_timeout = At(700);
    d.sequence = At(350);
    d.next_write = At(400);
    EXPECT_EQ(At(350), line::EarliestOf(d));
    EXPECT_EQ(milliseconds(50), line::UntilEarliest(d, At(300)));
    EXPECT_EQ(posix::Duration::zero(), line::UntilEarliest(d, At(500))) << "passed: no wait";
}

TEST(WaitDeadlines, ASplitReplyHasLongerOnlyWhileOneIsOwed) {
    const struct {
        bool reply_form, owed;
        posix::Duration timeout;
    } rows[] = {
        {true, true, line::kSplitReplyTimeout},
        {true, false, posix::kSequenceTimeout},
        {false, true, posix::kSequenceTimeout},
        {false, false, posix::kSequenceTimeout},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.timeout, line::SequenceTimeout(row.reply_form, row.owed)) << row.reply_form << row.owed;
}

}  // namespace
