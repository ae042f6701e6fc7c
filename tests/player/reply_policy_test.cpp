// The player against terminals whose answers are not what the start-up
// assumes: status answers lost or never given, palette answers ended by a
// lone ESC, every answer seconds late. Each still sees every scene at the
// script's time, and is left as found with nothing for the shell.
#include <gtest/gtest.h>
#include <string.h>

#include <unistd.h>
#include <functional>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "player_checks.h"
#include "pty_session.h"

namespace {

constexpr int kShowTimeoutMs = 40000;
constexpr int kSceneTimeoutMs = 15000;
const char kPanelLastRow[] = "`--------//";
const char kClosingLine[] = "mireway - 0105 550100 ";

struct PolicyCase {
    const char* name;
    std::function<void(pty::Options&)> policy;
    // Every scene's text is waited for in turn; on a long round trip the
    // short scenes may be skipped for newer frames, and only the panel and
    // the closing screen are sure to be seen.
    bool every_scene;
    std::vector<std::string> arguments = {};
    // At some moment of the opening: on the row before the last, as after
    // a line end on the last row.
    const char* row_before_last_shows = nullptr;
    // Typed by the user in the terminal's answers: the shell's.
    const char* left_for_the_shell = "";
};

bool RowComesToHold(pty::Session& session, int row, const std::string& text, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (farterm::RowText(session, row).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(5000);
    }
    return true;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Every CSI, OSC and ST of a reply in its 8-bit C1 form, or as UTF-8.
std::string InC1Form(const std::string& reply, bool utf8) {
    const std::string lead = utf8 ? "\xc2" : "";
    return Replaced(Replaced(Replaced(reply, "\x1b[", lead + "\x9b"), "\x1b]", lead + "\x9d"), "\x1b\\", lead + "\x9c");
}

// The furthest row any cursor position the player sent names.
int FurthestRowAddressed(const std::string& output) {
    static const std::regex position("\x1b\\[([0-9]+)(;[0-9]*)?H");
    int furthest = 0;
    for (std::sregex_iterator it(output.begin(), output.end(), position), end; it != end; ++it)
        furthest = std::max(furthest, std::stoi((*it)[1].str()));
    return furthest;
}

bool IsCursorReport(const std::string& reply) { return reply.size() > 3 && reply.back() == 'R' && reply[1] == '['; }

void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.name; }

class ReplyPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(ReplyPolicy, EveryScenesDrawnAndTheTerminalLeftAsFound) {
    const PolicyCase& c = GetParam();
    pty::Options options;
    options.answer_palette = true;
    options.arguments = c.arguments;
    c.policy(options);
    pty::Session session;
    pty::Start(session, options);
    if (c.row_before_last_shows != nullptr) {
        EXPECT_TRUE(RowComesToHold(session, options.rows - 1, c.row_before_last_shows, kSceneTimeoutMs))
            << "the identification line is not where the cursor was reported";
    }
    if (c.every_scene) {
        EXPECT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs)) << "the credit";
    }
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kShowTimeoutMs)) << farterm::RowText(session, 20);
    // The panel waits for this key: one invented from the replies would have
    // ended the wait already, and this one would be left for the shell.
    farterm::Send(session, "x");
    if (c.every_scene) {
        EXPECT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs)) << "the name scene";
        EXPECT_TRUE(farterm::WaitForText(session, 11, 33, "o105 550100", kSceneTimeoutMs)) << "the number scene";
    }
    ASSERT_TRUE(farterm::WaitForText(session, 1, 1, kClosingLine, kShowTimeoutMs)) << farterm::RowText(session, 1);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ(kClosingLine, farterm::RowText(session, 1, 1, 22));
    EXPECT_GE(options.rows, FurthestRowAddressed(session.output)) << "a row beyond the terminal's";
    EXPECT_TRUE(farterm::CursorVisible(session));
    playercheck::ExpectSettingsRestored(session);
    std::string why;
    EXPECT_TRUE(farterm::PaletteLeftAsAnswered(session, why)) << why;
    // Answers still on their way once the player ended would be here.
    ASSERT_TRUE(farterm::WaitForDelayedReplies(session, kSceneTimeoutMs));
    EXPECT_EQ(c.left_for_the_shell, pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(
    Policies, ReplyPolicy,
    testing::Values(
        PolicyCase{"LosesTheTenthStatusAnswer", [](pty::Options& o) { o.faults.lose_status_answer = 10; }, true},
        PolicyCase{"LosesEveryOtherStatusAnswer",
                   [](pty::Options& o) { o.faults.lose_every_other_status_answer = true; }, true},
        PolicyCase{"NeverAnswersStatusRequests", [](pty::Options& o) { o.faults.never_answer_status = true; }, true},
        PolicyCase{"EndsPaletteAnswersWithALoneEsc",
                   [](pty::Options& o) { o.faults.palette_answers_end_with_lone_esc = true; }, true},
        PolicyCase{
            "RepliesIn8BitC1Form",
            [](pty::Options& o) { o.faults.rewrite_reply = [](const std::string& r) { return InC1Form(r, false); }; },
            true},
        PolicyCase{
            "RepliesInUtf8C1Form",
            [](pty::Options& o) { o.faults.rewrite_reply = [](const std::string& r) { return InC1Form(r, true); }; },
            true},
        // Entry 16 shares its index with the foreground's slot.
        PolicyCase{"AnswersAnUnaskedEntry16",
                   [](pty::Options& o) {
                       o.faults.rewrite_reply = [](const std::string& r) {
                           return r.rfind("\x1b]10;", 0) == 0 ? r + "\x1b]4;16;rgb:8787/0000/0000\x1b\\" : r;
                       };
                   },
                   true},
        // At the start: two malformed reports, then the report twice; none
        // is a key.
        PolicyCase{"ReportsTheCursorMalformedFirstAndTwice",
                   [](pty::Options& o) {
                       o.faults.rewrite_reply = [reports = 0](const std::string& r) mutable {
                           return IsCursorReport(r) && ++reports == 1 ? "\x1b[R\x1b[1;1;1R" + r + r : r;
                       };
                   },
                   true},
        // The identification line goes at the cursor, clamped to the
        // terminal's last row: not 9,974 rows below it.
        PolicyCase{"ReportsTheCursorFarBeyondTheTerminal",
                   [](pty::Options& o) {
                       o.faults.rewrite_reply = [](const std::string& r) {
                           return IsCursorReport(r) ? std::string("\x1b[9999;1R") : r;
                       };
                   },
                   true,
                   {"/#"},
                   "mireway board ad 1.0"},
        PolicyCase{"RoundTripOf1800ms", [](pty::Options& o) { o.faults.round_trip_ms = 1800; }, false},
        PolicyCase{"RoundTripOf3000ms", [](pty::Options& o) { o.faults.round_trip_ms = 3000; }, false},
        // The way out's report comes twice: the second is no key, and the
        // shell gets neither, but it does get a key typed right behind them.
        PolicyCase{"AnswersTheLastReportTwice",
                   [](pty::Options& o) {
                       o.faults.rewrite_reply = [reports = 0](const std::string& r) mutable {
                           return IsCursorReport(r) && ++reports > 1 ? r + r : r;
                       };
                   },
                   true},
        PolicyCase{"AnswersTheLastReportTwiceAKeyBehind",
                   [](pty::Options& o) {
                       o.faults.rewrite_reply = [reports = 0](const std::string& r) mutable {
                           return IsCursorReport(r) && ++reports > 1 ? r + r + "q" : r;
                       };
                   },
                   true,
                   {},
                   nullptr,
                   "q"},
        // Frozen from the panel's darkening on: for 3 s the terminal reads
        // again mid-show, for 8 s only after the way out has begun, its
        // status answers written off meanwhile and its last report owed.
        PolicyCase{"StopsReadingAtTheFadeFor3s", [](pty::Options& o) { o.faults.stop_reading_at_fade_ms = 3000; },
                   false},
        PolicyCase{"StopsReadingAtTheFadeFor8s", [](pty::Options& o) { o.faults.stop_reading_at_fade_ms = 8000; },
                   false},
        // In direct colour the frames fill the line while it stands still.
        PolicyCase{"StopsReadingAtTheFadeFor8sInDirectColour",
                   [](pty::Options& o) {
                       o.answer_palette = false;
                       o.faults.stop_reading_at_fade_ms = 8000;
                   },
                   false},
        // With no status answer to pace them the frames fill the line at
        // once, and the show ends some three seconds before the terminal
        // reads again: no break, so the closing screen waits for it.
        PolicyCase{"NeverAnswersStatusStopsReadingAtTheFadeFor9s",
                   [](pty::Options& o) {
                       o.answer_palette = false;
                       o.faults.never_answer_status = true;
                       o.faults.stop_reading_at_fade_ms = 9000;
                   },
                   false}),
    [](const testing::TestParamInfo<PolicyCase>& case_info) { return case_info.param.name; });

void PlayToThePanelAndAKey(pty::Session& session, const pty::Options& options) {
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kShowTimeoutMs)) << farterm::RowText(session, 20);
    farterm::Send(session, "x");
}

size_t StatusRequests(const std::string& output, size_t from = 0) {
    size_t count = 0;
    for (size_t at = output.find("\x1b[5n", from); at != std::string::npos; at = output.find("\x1b[5n", at + 1))
        ++count;
    return count;
}

// A terminal that answers the device attributes but no status request, as
// st does: after the start-up batch it is asked none, and nothing waits for
// answers that never come (three lost-answer waits would hold the opening
// some three seconds): the credit stands a second or so after the queries.
TEST(StatusRequests, NoneAnsweredAtTheStartNoneAskedAfter) {
    pty::Options options;
    options.answer_palette = true;
    options.faults.never_answer_status = true;
    pty::Session session;
    playercheck::StartTimes times{};
    ASSERT_TRUE(playercheck::StartAndTimeTheCredit(session, options, times));
    EXPECT_LT(times.credit_after_ms, 2500u) << "the opening waited for status answers";
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kShowTimeoutMs));
    farterm::Send(session, "x");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ(kClosingLine, farterm::RowText(session, 1, 1, 22));
    EXPECT_EQ(1u, StatusRequests(session.output)) << "asked again after the start-up batch";
}

// A terminal that loses one status answer (the tenth, in the opening) and
// answers every other: the one is written off and the rest still count,
// so it is asked, and its answers waited for, to the end of the show: the
// frames after the key are followed by status requests as before it.
TEST(StatusRequests, OneLostAnswerLeavesTheTerminalAskedToTheEnd) {
    pty::Options options;
    options.answer_palette = true;
    options.faults.lose_status_answer = 10;
    pty::Session session;
    ASSERT_NO_FATAL_FAILURE(PlayToThePanelAndAKey(session, options));
    const size_t at_key = farterm::OutputSize(session);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ(kClosingLine, farterm::RowText(session, 1, 1, 22));
    const size_t after_key = StatusRequests(session.output, at_key);
    EXPECT_GT(after_key, 20u) << "no longer asked after one lost answer";
    playercheck::ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

// On a line with a short round trip the way out waits a second of silence
// for its last report, no longer: a terminal that has stopped answering
// gives the shell back soon. The report that comes after 1.5 s is then the
// shell's, as it would be after any wait.
TEST(WayOut, WaitsASecondOfSilenceForTheLastReportOnAFastLine) {
    pty::Options options;
    options.faults.later_cursor_reports_ms = 1500;
    pty::Session session;
    ASSERT_NO_FATAL_FAILURE(PlayToThePanelAndAKey(session, options));
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ(kClosingLine, farterm::RowText(session, 1, 1, 22));
    ASSERT_TRUE(farterm::WaitForDelayedReplies(session, kSceneTimeoutMs));
    const std::string left = pty::UnreadInput(session);
    EXPECT_TRUE(left.size() > 3 && left.rfind("\x1b[", 0) == 0 && left.back() == 'R')
        << "the way out waited for the report 1.5 s late: " << left;
}

// Frozen for longer than the way out waits for it (the show's last six
// seconds and ten more): the player gives the shell its terminal back,
// settings as found, while the terminal still reads nothing. Once it reads
// again it finds the restore in the line, and what the shell gets then
// cannot be helped: the answers to the questions that were already in the
// line, every one a whole reply and none a key.
TEST(WayOut, GivesUpOnATerminalFrozenBeyondItsWait) {
    pty::Options options;
    options.answer_palette = true;
    options.faults.stop_reading_at_fade_ms = 20000;
    pty::Session session;
    ASSERT_NO_FATAL_FAILURE(PlayToThePanelAndAKey(session, options));
    ASSERT_TRUE(pty::WaitForEnd(session, kShowTimeoutMs));
    EXPECT_LT(farterm::NowNs(), session.stall_ends_ns.load()) << "the way out waited for the frozen terminal";
    EXPECT_EQ(0, pty::ExitCode(session));
    playercheck::ExpectSettingsRestored(session);
    ASSERT_TRUE(farterm::WaitForText(session, 1, 1, kClosingLine, kShowTimeoutMs)) << farterm::RowText(session, 1);
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] { return farterm::CursorVisible(session); }));
    std::string why;
    EXPECT_TRUE(farterm::PaletteLeftAsAnswered(session, why)) << why;
    farterm::WaitForQuiet(session, 200, kSceneTimeoutMs);
    static const std::regex only_replies("(\\x1b\\[0n)*(\\x1b\\[[0-9]+;[0-9]+R)?");
    const std::string left = pty::UnreadInput(session);
    EXPECT_TRUE(std::regex_match(left, only_replies)) << left;
}

}  // namespace
