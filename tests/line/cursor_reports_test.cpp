// Cursor reports none is owed for: the echo of one taken within the echo
// window, never a key; a key's form after it; a status answer only from a
// terminal that showed at the start it answers status requests so.
#include <gtest/gtest.h>

#include "console/emulated/line/cursor_reports.h"

namespace {

using line::CursorReportIs;
using posix::milliseconds;

posix::Instant At(int ms) { return posix::Instant(milliseconds(ms)); }

TEST(CursorReports, AnEchoIsNothingAndAKeysFormAfterItsWindowIsAKey) {
    line::CursorReports reports;
    EXPECT_FALSE(line::CursorReportExpected(reports, At(0), false)) << "none taken yet";
    EXPECT_EQ(CursorReportIs::kAnswer, line::TakeCursorReport(reports, At(10), true, false));
    EXPECT_TRUE(line::CursorReportExpected(reports, At(20), false)) << "right behind the answer";
    EXPECT_EQ(CursorReportIs::kEcho, line::TakeCursorReport(reports, At(20), false, false));
    // Each echo keeps the window open: ten answers for one request.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(CursorReportIs::kEcho, line::TakeCursorReport(reports, At(20 + i), false, false));
    const posix::Instant closed = At(28) + line::kCursorEchoWindow;
    EXPECT_FALSE(line::CursorReportExpected(reports, closed, false)) << "Shift-F3 and Alt-F3 are keys again";
    EXPECT_FALSE(line::CursorReportExpected(reports, closed, true)) << "a status answer owed changes nothing";
    EXPECT_FALSE(line::AnswersStatusWithCursorReports(reports, closed)) << "it answered status in its own form";
}

// The start's window: two reports for one cursor request and no CSI 0 n;
// the second is the status request's answer, and later reports are while
// one is owed. With a CSI 0 n among the start's answers, they are not.
TEST(CursorReports, ATerminalThatAnswersStatusWithReportsShowsItAtTheStart) {
    const struct {
        const char* what;
        bool status_reported;
        bool answers_status;
    } rows[] = {
        {"no CSI 0 n: the status answers are reports", false, true},
        {"a CSI 0 n too: the second report was an echo", true, false},
    };
    for (const auto& row : rows) {
        line::CursorReports reports;
        EXPECT_EQ(CursorReportIs::kAnswer, line::TakeCursorReport(reports, At(0), true, true)) << row.what;
        EXPECT_EQ(CursorReportIs::kStatusAnswer, line::TakeCursorReport(reports, At(1), false, true)) << row.what;
        if (row.status_reported) line::NoteStatusReport(reports);
        const posix::Instant later = At(5000);
        EXPECT_EQ(row.answers_status, line::AnswersStatusWithCursorReports(reports, later)) << row.what;
        EXPECT_EQ(row.answers_status, line::CursorReportExpected(reports, later, true)) << row.what;
        EXPECT_FALSE(line::CursorReportExpected(reports, later, false)) << row.what << ": no status answer owed";
        EXPECT_EQ(row.answers_status ? CursorReportIs::kStatusAnswer : CursorReportIs::kEcho,
                  line::TakeCursorReport(reports, later, false, true))
            << row.what;
    }
    line::CursorReports once;
    line::TakeCursorReport(once, At(0), true, true);
    EXPECT_FALSE(line::AnswersStatusWithCursorReports(once, At(5000))) << "one report for one request";
}

}  // namespace
