// Cursor reports read as answers, echoes or, for the terminals that answer
// status requests so, status answers.
#include "console/emulated/line/cursor_reports.h"

namespace line {
namespace {

bool InStartWindow(const CursorReports& reports, Instant now) {
    return reports.first_at == posix::kNoDeadline || now < reports.first_at + kCursorEchoWindow;
}

}  // namespace

bool AnswersStatusWithCursorReports(const CursorReports& reports, Instant now) {
    return !InStartWindow(reports, now) && reports.status_answered_by_report && !reports.status_reported;
}

bool CursorReportExpected(const CursorReports& reports, Instant now, bool status_owed) {
    if (status_owed && AnswersStatusWithCursorReports(reports, now)) return true;
    return reports.answered_at != posix::kNoDeadline && now < reports.answered_at + kCursorEchoWindow;
}

CursorReportIs TakeCursorReport(CursorReports& reports, Instant now, bool owed, bool status_owed) {
    const bool at_start = InStartWindow(reports, now);
    if (reports.first_at == posix::kNoDeadline) reports.first_at = now;
    const bool answers_status = AnswersStatusWithCursorReports(reports, now);
    reports.answered_at = now;
    if (owed) return CursorReportIs::kAnswer;
    // At the start a second report may be the status request's answer:
    // taken as one, a CSI 0 n behind it is then an answer nothing owes.
    if (status_owed && at_start) reports.status_answered_by_report = true;
    if (status_owed && (at_start || answers_status)) return CursorReportIs::kStatusAnswer;
    return CursorReportIs::kEcho;
}

}  // namespace line
