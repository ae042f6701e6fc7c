// Callers whose terminals answer the door's status requests in every way a
// line and a terminal make of them, side by side at the same line rate:
// each that answers on time, however little, keeps its fades and its end;
// one that answers late has them thinned, never dropped for the rest of
// the show.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <thread>
#include <vector>

#include "door_session.h"
#include "show_phases.h"

namespace {

using doortest::Answers;
using doortest::Session;

constexpr int kShowMs = 30000;
// The ends are compared to a frame, with room for a loaded machine's
// scheduling (a quarter of a second, a quarter of what a needless loss wait
// adds); the figures printed give them to the frame.
constexpr uint64_t kEndSlackUs = farterm::kFrameUs + farterm::kRealTimeSlackUs;

struct Caller {
    const char* name;
    Answers answers;
    farterm::ReplyFaults faults;
};

struct Played {
    bool panel = false;    // the panel's screen, exact
    bool closing = false;  // the closing screen, exact, exit 0
    size_t bytes = 0;      // what the caller was sent from the first frame on
    size_t status_requests_after_key = 0;
    size_t status_requests_in_last_fade = 0;  // from the number scene on
    uint64_t key_to_exit_us = 0;
    std::string error;
};

size_t Count(const std::string& text, const std::string& what, size_t from = 0) {
    size_t count = 0;
    for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The show to its end, a key pressed once the panel has stood a moment; in
// ANSI-16 cells, where every fade step is bytes of its own.
Played Play(const Caller& caller) {
    Played played;
    Session session;
    doortest::Options options;
    options.answers = caller.answers;
    options.palette = false;
    options.faults = caller.faults;
    doortest::Start(session, options);
    if (!farterm::WaitForText(session, 20, 2, "`--------//", kShowMs)) {
        played.error = "no panel";
        return played;
    }
    farterm::WaitForQuiet(session, 150, 3000);
    played.panel = doortest::ScreenDifference(session, "panel").empty();
    const size_t at_key = farterm::OutputSize(session);
    farterm::Send(session, "x");
    const uint64_t key_ns = farterm::NowNs();
    const bool exited = doortest::WaitForExit(session, kShowMs);
    played.key_to_exit_us = (farterm::NowNs() - key_ns) / 1000;
    played.closing =
        exited && doortest::ExitCode(session) == 0 && doortest::ScreenDifference(session, "closing").empty();
    const std::string output = farterm::Output(session);
    const size_t queries_end = output.find("\x1b[6n");
    played.bytes = queries_end == std::string::npos ? output.size() : output.size() - queries_end - 4;
    played.status_requests_after_key = Count(output, "\x1b[5n", at_key);
    const size_t number_at = output.find("o105 550100", at_key);
    if (number_at != std::string::npos) played.status_requests_in_last_fade = Count(output, "\x1b[5n", number_at);
    played.error = session.error_output;
    return played;
}

farterm::ReplyFaults Faults(void (*set)(farterm::ReplyFaults&)) {
    farterm::ReplyFaults faults;
    set(faults);
    return faults;
}

TEST(DoorAnswers, EveryCallerKeepsItsFadesAndItsEnd) {
    const std::vector<Caller> callers = {
        {"answers everything", Answers::kSyncTermLike, {}},
        {"answers nothing", Answers::kNothing, {}},
        {"only the start-up's status request", Answers::kSyncTermLike,
         Faults([](farterm::ReplyFaults& f) { f.status_answers_given = 1; })},
        {"the first three status requests", Answers::kSyncTermLike,
         Faults([](farterm::ReplyFaults& f) { f.status_answers_given = 3; })},
        {"every other status request", Answers::kSyncTermLike,
         Faults([](farterm::ReplyFaults& f) { f.lose_every_other_status_answer = true; })},
        {"every answer 0.4 s late", Answers::kSyncTermLike,
         Faults([](farterm::ReplyFaults& f) { f.round_trip_ms = 400; })},
        {"status answered by a cursor report", Answers::kSyncTermLike,
         Faults([](farterm::ReplyFaults& f) { f.status_answered_with_cursor_report = true; })},
    };
    // Side by side: each plays its nine seconds in real time, all at once
    // under the same load.
    std::vector<Played> played(callers.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < callers.size(); ++i) threads.emplace_back([&, i] { played[i] = Play(callers[i]); });
    for (std::thread& t : threads) t.join();

    const Played& all = played[0];
    for (size_t i = 0; i < callers.size(); ++i)
        printf("%-36s %6zu bytes %8.1f ms key to exit %4zu status requests after the key, %3zu in the last fade\n",
               callers[i].name, played[i].bytes, static_cast<double>(played[i].key_to_exit_us) / 1000.0,
               played[i].status_requests_after_key, played[i].status_requests_in_last_fade);
    for (size_t i = 0; i < callers.size(); ++i) {
        const Played& p = played[i];
        SCOPED_TRACE(callers[i].name);
        EXPECT_EQ(p.error, "");
        EXPECT_TRUE(p.panel) << "the panel's screen";
        EXPECT_TRUE(p.closing) << "the closing screen, exit 0";
        if (callers[i].faults.round_trip_ms > 0) {
            // As on a slow line: fewer frames, every fade still drawn to
            // the end, and the last answer waited for.
            EXPECT_GT(p.bytes, all.bytes * 8 / 10) << "fades dropped";
            EXPECT_GE(p.status_requests_after_key, 5u) << "no longer asked";
            EXPECT_GE(p.status_requests_in_last_fade, 2u) << "the last fade dropped";
            EXPECT_LE(p.key_to_exit_us, all.key_to_exit_us + 400000 + kEndSlackUs) << "the end waited";
            continue;
        }
        // Answering on time, however little, keeps every fade whole (a loss
        // waited for once, then no more asked) and the end on time.
        EXPECT_GE(p.bytes * 100, all.bytes * 95) << "fades dropped: " << p.bytes << " of " << all.bytes << " bytes";
        EXPECT_LE(p.bytes * 100, all.bytes * 105) << p.bytes << " of " << all.bytes << " bytes";
        EXPECT_LE(p.key_to_exit_us, all.key_to_exit_us + kEndSlackUs) << "the end waited";
        EXPECT_GE(p.key_to_exit_us + kEndSlackUs, all.key_to_exit_us) << "the end came early";
        // Such a terminal shows itself at start-up, two reports for one
        // cursor request; from then on its reports are its status answers,
        // and it is asked on.
        if (callers[i].faults.status_answered_with_cursor_report) {
            EXPECT_GT(p.status_requests_after_key, 0u) << "its cursor reports not taken for status answers";
        }
    }
}

}  // namespace
