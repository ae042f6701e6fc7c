// The player against terminals and users that do everything at the wrong
// moment: many runs, each drawn from a fixed seed (a failure names its
// seed and what was drawn, so it can be run again alone). Whatever happens,
// the program ends, the terminal's settings, cursor and palette are left as
// found, and nothing but the user's own keys is left for the shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;

constexpr int kExitTimeoutMs = 40000;

enum class Action { kSigint, kSigterm, kSighup, kQuitKey, kSigusr1, kSigalrm, kStopAndContinue, kKey, kResizeStorm };
const char* const kActionNames[] = {"SIGINT",  "SIGTERM",       "SIGHUP", "quit key",    "SIGUSR1",
                                    "SIGALRM", "stop+continue", "key",    "resize storm"};

struct Draw {
    std::string term;
    bool truecolor;
    bool answer_palette;
    bool hold_replies;
    int release_after_ms;  // the held replies, then
    bool split_replies;
    uint32_t read_rate;
    uint16_t columns, rows;
    bool type_ahead;
    Action action;
    int action_after_ms;
};

Draw DrawRun(std::mt19937& random) {
    const char* const terms[] = {"xterm-256color", "xterm",      "screen-256color",  "tmux-256color", "vt100",
                                 "linux",          "ansi",       "no-such-terminal", "dumb",          "",
                                 "screen",         "xterm-color"};
    const uint32_t rates[] = {0, 0, 3600, 14400};
    const uint16_t sizes[][2] = {{80, 25}, {80, 24}, {120, 40}, {40, 12}, {20, 5}};
    Draw d;
    d.term = terms[random() % (sizeof terms / sizeof terms[0])];
    d.truecolor = random() % 2 == 0;
    d.answer_palette = random() % 2 == 0;
    d.hold_replies = random() % 3 == 0;
    d.release_after_ms = static_cast<int>(random() % 2500);
    d.split_replies = random() % 2 == 0;
    d.read_rate = rates[random() % 4];
    const auto& size = sizes[random() % 5];
    d.columns = size[0];
    d.rows = size[1];
    d.type_ahead = random() % 4 == 0;
    d.action = static_cast<Action>(random() % 9);
    d.action_after_ms = static_cast<int>(100 + random() % 4000);
    return d;
}

std::string Describe(const Draw& d) {
    std::ostringstream out;
    out << "TERM=" << (d.term.empty() ? "(empty)" : d.term) << (d.truecolor ? " COLORTERM=truecolor" : "")
        << (d.answer_palette ? " palette" : "") << " " << d.columns << "x" << d.rows;
    if (d.hold_replies) out << " replies " << d.release_after_ms << " ms late" << (d.split_replies ? " split" : "");
    if (d.read_rate != 0) out << " line " << d.read_rate << " B/s";
    if (d.type_ahead) out << " type-ahead";
    out << ", " << kActionNames[static_cast<int>(d.action)] << " at " << d.action_after_ms << " ms";
    return out.str();
}

bool Fatal(Action action) { return action == Action::kSigusr1 || action == Action::kSigalrm; }

void Act(pty::Session& session, const Draw& d) {
    switch (d.action) {
        case Action::kSigint: pty::SendSignal(session, SIGINT); break;
        case Action::kSigterm: pty::SendSignal(session, SIGTERM); break;
        case Action::kSighup: pty::SendSignal(session, SIGHUP); break;
        case Action::kQuitKey: farterm::Send(session, "\x1c"); break;
        case Action::kSigusr1: pty::SendSignal(session, SIGUSR1); break;
        case Action::kSigalrm: pty::SendSignal(session, SIGALRM); break;
        case Action::kStopAndContinue:
            pty::SendSignal(session, SIGTSTP);
            pty::WaitForStop(session, 2000);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pty::SendSignal(session, SIGCONT);
            break;
        case Action::kKey: farterm::Send(session, " "); break;
        case Action::kResizeStorm:
            for (int i = 0; i < 6; ++i) {
                pty::Resize(session, static_cast<uint16_t>(d.columns - i % 3), static_cast<uint16_t>(d.rows - i % 2));
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
            pty::Resize(session, d.columns, d.rows);
            break;
    }
}

class HostileSweep : public testing::TestWithParam<int> {};

TEST_P(HostileSweep, EndsAndLeavesTheTerminalAsFound) {
    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    // Two runs a seed, one after the other.
    for (int run = 0; run < 2; ++run) {
        const Draw d = DrawRun(random);
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + " run " + std::to_string(run) + ": " + Describe(d));
        pty::Options options;
        options.columns = d.columns;
        options.rows = d.rows;
        options.environment = {"LANG=C.UTF-8"};
        options.environment.push_back("TERM=" + d.term);
        if (d.truecolor) options.environment.push_back("COLORTERM=truecolor");
        options.answer_palette = d.answer_palette;
        options.hold_replies = d.hold_replies;
        options.read_bytes_per_second = d.read_rate;
        if (d.type_ahead) options.typed_before_start = "ls\r";
        pty::Session session;
        pty::Start(session, options);

        const auto start = std::chrono::steady_clock::now();
        const auto at = [&](int ms) { std::this_thread::sleep_until(start + std::chrono::milliseconds(ms)); };
        bool released = !d.hold_replies;
        if (!released && d.release_after_ms < d.action_after_ms) {
            at(d.release_after_ms);
            if (d.split_replies)
                farterm::ReleaseRepliesInPieces(session, 8, 30);
            else
                farterm::ReleaseReplies(session, "");
            released = true;
        }
        at(d.action_after_ms);
        Act(session, d);
        if (!released) {
            at(std::max(d.release_after_ms, d.action_after_ms));
            farterm::ReleaseReplies(session, "");
        }
        // Whatever the action did, the show goes on to its end: the panel
        // is sent a key every second until the program is gone.
        bool exited = false;
        for (int second = 0; second < kExitTimeoutMs / 1000 && !exited; ++second) {
            exited = pty::WaitForExit(session, 1000, false);
            if (!exited) farterm::Send(session, " ");
        }
        ASSERT_TRUE(exited) << "the program did not end";

        const int signal_number = pty::TermSignal(session);
        if (Fatal(d.action) && signal_number != 0) {
            EXPECT_EQ(d.action == Action::kSigusr1 ? SIGUSR1 : SIGALRM, signal_number);
        } else {
            EXPECT_EQ(0, signal_number) << "died of signal " << signal_number;
            const int code = pty::ExitCode(session);
            EXPECT_TRUE(code == 0 || code == 255) << "exit code " << code;
        }
        ExpectSettingsRestored(session);
        EXPECT_TRUE(farterm::CursorVisible(session))
            << "cursor left hidden; the output ended "
            << testing::PrintToString(
                   session.output.substr(session.output.size() - std::min<size_t>(session.output.size(), 400)));
        std::string why;
        EXPECT_TRUE(farterm::PaletteLeftAsAnswered(session, why)) << why;
        // The user typed "ls\r" (its return read back as a line feed by the
        // settings as found) and spaces; anything else is the program's or
        // the terminal's and must not reach the shell.
        const std::string unread = pty::UnreadInput(session);
        EXPECT_EQ(std::string::npos, unread.find_first_not_of(" ls\r\n"))
            << "left for the shell: " << testing::PrintToString(unread);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileSweep, testing::Range(1, 25));
// Seeds beyond that range that once failed, found by a run over 300 seeds: a
// way out after a stop and a continue on a small terminal driven in its
// palette (28, 192, 216), and late answers on a slow line, the quit or the
// fatal signal coming once a backlog had formed before them (35, 119, 141).
INSTANTIATE_TEST_SUITE_P(OnceFailed, HostileSweep, testing::Values(28, 35, 119, 141, 192, 216));

}  // namespace
