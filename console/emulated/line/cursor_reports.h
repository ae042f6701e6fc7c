// How a cursor report (CSI row ; column R) is read when none is owed. A
// terminal that answers twice (a multiplexer passing the question on and
// answering it too) sends the second right behind the first: within the
// echo window it is that answer's echo, never a key, though Shift-F3 and
// Alt-F3 send the same form (CSI 1 ; 2 R, CSI 1 ; 3 R). Some terminals
// answer a status request with a cursor report instead of CSI 0 n; such a
// one shows it at the start, where two reports come for the one cursor
// request and no status answer: only for it does a later cursor report,
// while a status answer is owed, stand for that answer. Everywhere else
// the form is a key's.
#pragma once

#include <stdint.h>

#include "console/emulated/posix/clock.h"

namespace line {

using posix::Duration;
using posix::Instant;

// An echo comes right behind its answer, as the start-up's answers come
// within the start-up wait; the start-up's reports are those this soon
// after the first.
constexpr Duration kCursorEchoWindow = posix::seconds(1);

struct CursorReports {
    Instant first_at = posix::kNoDeadline;     // the first report taken
    Instant answered_at = posix::kNoDeadline;  // the latest report taken
    // In the start's window a report came for an owed status answer.
    bool status_answered_by_report = false;
    bool status_reported = false;  // a CSI 0 n came, ever
};

// A status answer in its own form (CSI 0 n) came.
inline void NoteStatusReport(CursorReports& reports) { reports.status_reported = true; }

// Whether the terminal has shown it answers status requests with cursor
// reports: a second report in the start's window while the status answer
// was owed, and no CSI 0 n.
bool AnswersStatusWithCursorReports(const CursorReports& reports, Instant now);

// Whether a report in a key's form is a report now: an echo is still due,
// or a status answer is owed from a terminal that answers with reports.
bool CursorReportExpected(const CursorReports& reports, Instant now, bool status_owed);

enum class CursorReportIs : uint8_t {
    kAnswer,        // the report owed
    kEcho,          // of the one before: nothing
    kStatusAnswer,  // the answer to the oldest status request owed
};
// Takes a report the decoder made out: `owed` a cursor request
// unanswered, `status_owed` a status answer.
CursorReportIs TakeCursorReport(CursorReports& reports, Instant now, bool owed, bool status_owed);

}  // namespace line
