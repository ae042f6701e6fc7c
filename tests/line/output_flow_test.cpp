// The output's flow on both kinds of descriptor a host hands it: a pipe
// written with write() (made non-blocking, as a host does with its own
// terminal) and a socket written with send() (left blocking, as a board's
// shared socket is). Nothing ever blocks, what the line does not take is
// carried, frames wait for the line and for the status reports, a hang-up
// stops everything, and the pace holds on a clock the test turns.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "console/emulated/line/lost_answers.h"
#include "console/emulated/line/output_flow.h"

namespace {

enum class Kind { kPipe, kSocket };

using posix::milliseconds;
using posix::Now;

// An instant on the clock the test turns, `ms` after its start.
posix::Instant AtMs(uint64_t ms) { return posix::Instant(milliseconds(ms)); }

// The two ends of a line; the test reads the far end at will.
struct Line {
    int near_end = -1, far_end = -1;
    line::WriteCall write_call = line::WriteCall::kWrite;
    int near_flags = 0;
    bool socket = false;

    // `small`: a socket's send buffer shrunk, so that it fills soon.
    explicit Line(Kind kind, bool small = true) : socket(kind == Kind::kSocket) {
        int ends[2];
        if (socket) {
            EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
            near_end = ends[0];
            far_end = ends[1];
            int send_buffer = 4096;
            if (small) setsockopt(near_end, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
            write_call = line::WriteCall::kSend;
        } else {
            EXPECT_EQ(0, pipe2(ends, O_CLOEXEC));
            far_end = ends[0];
            near_end = ends[1];
            fcntl(near_end, F_SETFL, fcntl(near_end, F_GETFL) | O_NONBLOCK);
            fcntl(far_end, F_SETFL, fcntl(far_end, F_GETFL) | O_NONBLOCK);
        }
        near_flags = fcntl(near_end, F_GETFL);
    }
    ~Line() {
        close(near_end);
        if (far_end >= 0) close(far_end);
    }
    // More than the line holds with nobody reading.
    size_t Overfull() const {
        const int pipe_size = socket ? 0 : fcntl(near_end, F_GETPIPE_SZ);
        return size_t(pipe_size) * 2 + 200000;
    }
    std::string ReadAll() {
        std::string bytes;
        char buffer[65536];
        for (ssize_t n; (n = socket ? recv(far_end, buffer, sizeof buffer, MSG_DONTWAIT)
                                    : read(far_end, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, size_t(n));
        return bytes;
    }
    void HangUp() {
        close(far_end);
        far_end = -1;
    }
};

class OutputFlowOn : public ::testing::TestWithParam<Kind> {};

std::string Numbered(size_t size) {
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + ",";
    return bytes;
}

TEST_P(OutputFlowOn, WhatTheLineCannotTakeIsCarriedAndArrivesWholeAndInOrder) {
    Line line(GetParam());
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, false);
    const std::string sent = Numbered(line.Overfull());
    const size_t half = sent.size() / 2;
    EXPECT_EQ(half, line::QueueFrame(flow, sent.substr(0, half)));
    // Returns at once with the line full; a socket left blocking as well.
    EXPECT_EQ(0, line::PushOutput(flow));
    ASSERT_TRUE(line::OutputPending(flow)) << "the line took everything: the test shows nothing";
    EXPECT_FALSE(line::ReadyForFrame(flow)) << "a new frame while the last is still queued";
    line::QueueOutput(flow, sent.substr(half));
    std::string arrived;
    for (int round = 0; round < 100000 && line::OutputPending(flow); ++round) {
        arrived += line.ReadAll();
        ASSERT_EQ(0, line::PushOutput(flow));
    }
    arrived += line.ReadAll();
    EXPECT_TRUE(arrived == sent) << arrived.size() << " of " << sent.size() << " bytes";
    EXPECT_EQ(sent.size(), flow.bytes_written);
    EXPECT_TRUE(line::ReadyForFrame(flow));
    EXPECT_EQ(line.near_flags, fcntl(line.near_end, F_GETFL)) << "the descriptor's flags were changed";
}

// After each frame a status request where the far end answers; a new frame
// only while at most one is unanswered, and that one short (a long frame
// must arrive first); answers beyond the requests count for nothing. A far end found to answer later (the door's caller) gets
// requests from then on. Short is at most 256 bytes with its request: a
// viewer on a 3,600 B/s line is then never more than 71 ms behind a frame.
TEST_P(OutputFlowOn, StatusReportsKeepTheViewerAtMostOneFrameBehind) {
    Line line(GetParam());
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, false);
    EXPECT_EQ(4u, line::QueueFrame(flow, "zero"));
    line::TakeStatusReport(flow);  // the answer to a request sent on its own
    EXPECT_EQ(0u, line::StatusUnanswered(flow));
    flow.asks_status = true;
    EXPECT_EQ(3u + 4u, line::QueueFrame(flow, "one"));
    line::PushOutput(flow);
    EXPECT_TRUE(line::ReadyForFrame(flow));
    line::QueueFrame(flow, "two");
    line::PushOutput(flow);
    EXPECT_EQ(2u, line::StatusUnanswered(flow));
    EXPECT_FALSE(line::ReadyForFrame(flow));
    line::TakeStatusReport(flow);
    EXPECT_TRUE(line::ReadyForFrame(flow));
    EXPECT_EQ(0u, line::QueueFrame(flow, ""));  // nothing to draw: no request either
    EXPECT_EQ(1u, line::StatusUnanswered(flow));
    line::QueueOutput(flow, "tail");  // output that is no frame asks nothing
    line::PushOutput(flow);
    EXPECT_EQ(1u, line::StatusUnanswered(flow));
    EXPECT_EQ("zeroone\x1b[5ntwo\x1b[5ntail", line.ReadAll());
    line::TakeStatusReport(flow);
    const std::string longest_overlapped(256 - 4, 'a');
    line::QueueFrame(flow, longest_overlapped);
    line::PushOutput(flow);
    EXPECT_TRUE(line::ReadyForFrame(flow)) << "a short frame unanswered";
    line::TakeStatusReport(flow);
    line::QueueFrame(flow, longest_overlapped + "a");
    line::PushOutput(flow);
    EXPECT_FALSE(line::ReadyForFrame(flow)) << "a long frame unanswered";
    line::TakeStatusReport(flow);
    EXPECT_TRUE(line::ReadyForFrame(flow));
    EXPECT_EQ(2 * (longest_overlapped.size() + 4) + 1, line.ReadAll().size());
}

// Requests sent ahead of the far end's first answer hold no frame back; once
// it has answered, frames wait for every one of them, the earliest too.
TEST_P(OutputFlowOn, RequestsAheadOfTheFirstAnswerAreWaitedForOnceItCame) {
    Line line(GetParam());
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    flow.awaits_status = false;
    const std::string frame(line::kOverlappedFrameBytes + 1, 'a');
    for (int i = 0; i < 3; ++i) {
        line::QueueFrame(flow, frame);
        line::PushOutput(flow);
        line.ReadAll();
        EXPECT_TRUE(line::ReadyForFrame(flow)) << "frame " << i << " held back with no answer yet";
    }
    EXPECT_EQ(3u, line::StatusUnanswered(flow));
    flow.awaits_status = true;
    for (int answered = 0; answered < 2; ++answered) {
        EXPECT_FALSE(line::ReadyForFrame(flow)) << answered << " of 3 answered";
        line::TakeStatusReport(flow);
    }
    line::TakeStatusReport(flow);
    EXPECT_TRUE(line::ReadyForFrame(flow));
}

// The far end gone: the error is reported and kept, and nothing more is
// queued or written. On the socket SIGPIPE keeps its default, so a write
// that could raise it ends the test.
// An answer that does not come is taken as lost once the line has taken its
// request and twice the slowest round trip, or twice the time the far end
// takes to read what came with it at its slowest measured pace, has passed:
// a second at least, ten at most. Never while the line still holds the
// request, nor while frames wait for no answer.
TEST_P(OutputFlowOn, AnAnswerNotComingInItsTimeIsLost) {
    using posix::seconds;
    const struct {
        const char* what;
        posix::Duration round_trip;
        size_t startup_bytes;
        size_t frame_bytes;
        posix::Duration lost_after;
    } rows[] = {
        {"nothing measured yet", {}, 0, 100, seconds(1)},
        {"a fast terminal", milliseconds(2), 300, 100, seconds(1)},
        {"a 1.8 s round trip", milliseconds(1800), 300, 100, milliseconds(3600)},
        {"a slow reader", milliseconds(100), 1000, 20000, seconds(4)},
        {"beyond the most", seconds(30), 300, 100, seconds(10)},
    };
    for (const auto& row : rows) {
        Line line(GetParam(), false);
        line::OutputFlow flow;
        line::StartOutputFlow(flow, line.near_end, line.write_call, true);
        if (row.startup_bytes > 0) line::CountRoundTrip(flow, row.round_trip, row.startup_bytes);
        line::QueueFrame(flow, std::string(row.frame_bytes - 4, 'f'));
        EXPECT_EQ(posix::kNoDeadline, line::StatusLostAt(flow)) << row.what << ": the request not yet written";
        const posix::Instant before = Now();
        ASSERT_EQ(0, line::PushOutput(flow));
        ASSERT_FALSE(line::OutputPending(flow));
        const posix::Instant after = Now();
        const posix::Instant lost_at = line::StatusLostAt(flow);
        EXPECT_LE(before + row.lost_after, lost_at) << row.what;
        EXPECT_GE(after + row.lost_after, lost_at) << row.what;
        EXPECT_FALSE(line::WriteOffLostStatus(flow, lost_at - milliseconds(1))) << row.what;
        EXPECT_EQ(row.frame_bytes <= line::kOverlappedFrameBytes, line::ReadyForFrame(flow)) << row.what;
        EXPECT_TRUE(line::WriteOffLostStatus(flow, lost_at)) << row.what;
        EXPECT_EQ(1u, flow.status_lost);
        EXPECT_TRUE(line::ReadyForFrame(flow)) << row.what;
        EXPECT_EQ(posix::kNoDeadline, line::StatusLostAt(flow)) << row.what << ": nothing more owed";
        line.ReadAll();
    }
    Line line(GetParam(), false);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    flow.awaits_status = false;
    line::QueueFrame(flow, "frame");
    line::PushOutput(flow);
    EXPECT_EQ(posix::kNoDeadline, line::StatusLostAt(flow)) << "frames that wait for no answer";
}

// The line keeps the times of the last kTimedStatusRequests requests. With
// that many owed, the oldest is lost on its own time; with one more owed,
// its time is gone, and it is never written off on the time of the request
// that took its place, written or still queued.
TEST_P(OutputFlowOn, AnAnswerOwedBeyondTheTimesKeptIsNeverLostOnAnotherRequestsTime) {
    Line line(GetParam(), false);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    flow.awaits_status = false;  // the requests go ahead of the far end's first answer
    posix::Instant first_before{}, first_after{};
    for (uint32_t request = 1; request <= line::kTimedStatusRequests; ++request) {
        line::QueueFrame(flow, "frame");
        if (request == 1) first_before = Now();
        ASSERT_EQ(0, line::PushOutput(flow));
        if (request == 1) first_after = Now();
    }
    line.ReadAll();
    flow.awaits_status = true;
    ASSERT_EQ(line::kTimedStatusRequests, line::StatusUnanswered(flow));
    const posix::Instant lost_at = line::StatusLostAt(flow);
    EXPECT_LE(first_before + line::kLeastLossWait, lost_at) << "as many owed as times kept";
    EXPECT_GE(first_after + line::kLeastLossWait, lost_at) << "as many owed as times kept";

    line::QueueFrame(flow, "frame");  // one more, still queued
    EXPECT_EQ(posix::kNoDeadline, line::StatusLostAt(flow)) << "one more owed, the newest queued";
    EXPECT_FALSE(line::WriteOffLostStatus(flow, Now() + posix::seconds(3600)));
    ASSERT_EQ(0, line::PushOutput(flow));
    EXPECT_EQ(posix::kNoDeadline, line::StatusLostAt(flow)) << "one more owed, all written";
    EXPECT_FALSE(line::WriteOffLostStatus(flow, Now() + posix::seconds(3600)));
    EXPECT_EQ(0u, flow.status_lost);
    line::TakeStatusReport(flow);
    EXPECT_NE(posix::kNoDeadline, line::StatusLostAt(flow)) << "as many owed as times kept again";
}

// The round trip and the reading pace are measured from the answers: a
// request sent outside the flow (the start-up batch's) is the first.
TEST_P(OutputFlowOn, AnswersMeasureTheRoundTripAndTheReadingPace) {
    Line line(GetParam(), false);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    line::CountStatusRequestSent(flow, Now() - milliseconds(300), 300);
    EXPECT_EQ(1u, line::StatusUnanswered(flow));
    line::TakeStatusReport(flow);
    EXPECT_LE(milliseconds(300), flow.slowest_round_trip);
    EXPECT_GT(milliseconds(3000), flow.slowest_round_trip);
    EXPECT_LE(milliseconds(1), flow.per_byte_read) << "300 ms for 300 bytes";
    line::QueueFrame(flow, "frame");
    line::PushOutput(flow);
    line::TakeStatusReport(flow);
    EXPECT_LE(milliseconds(300), flow.slowest_round_trip) << "the slowest is kept";
    EXPECT_EQ(0u, flow.status_lost);
}

TEST_P(OutputFlowOn, AHangUpStopsEverything) {
    Line line(GetParam());
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = line.socket ? SIG_DFL : SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    line.HangUp();
    line::QueueFrame(flow, "frame");
    const int error = line::PushOutput(flow);
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
    EXPECT_EQ(error, flow.error);
    EXPECT_FALSE(line::OutputPending(flow));
    EXPECT_EQ(0u, line::QueueFrame(flow, "more"));
    EXPECT_EQ(error, line::PushOutput(flow));
    EXPECT_EQ(error, line::DrainOutput(flow, posix::kNoDeadline));
    EXPECT_EQ(0u, flow.bytes_written);
    EXPECT_EQ(1u, flow.status_requested) << "a request after the error";
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_P(OutputFlowOn, DrainHonoursItsDeadlineAndThePace) {
    Line line(GetParam());
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, false);
    line::QueueOutput(flow, std::string(line.Overfull(), 'x'));
    // Nobody reads: the drain gives up at its deadline.
    EXPECT_EQ(ETIMEDOUT, line::DrainOutput(flow, Now() + milliseconds(20)));
    EXPECT_TRUE(line::OutputPending(flow));

    // Paced at 100 us a byte, 400 bytes leave no sooner than the pace lets
    // them (less its few milliseconds of slack), and all of them, none read
    // until the end (the many small writes a pace makes fill a small socket
    // buffer long before its size in bytes).
    Line paced(GetParam(), false);
    line::StartOutputFlow(flow, paced.near_end, paced.write_call, false, posix::microseconds(100));
    line::QueueOutput(flow, Numbered(400));
    const posix::Instant start = Now();
    EXPECT_EQ(0, line::DrainOutput(flow, start + posix::seconds(10)));
    EXPECT_GE(Now() - start, 400 * posix::microseconds(100) - milliseconds(5));
    EXPECT_EQ(Numbered(400), paced.ReadAll());
}

// The host's own wait is the drain's while the line is busy (the door keeps
// reading its caller): the drain ends once the far end has taken the last
// byte, and, where the far end takes nothing, once the stall time-out has
// passed since the last byte went, however long the wait goes on.
posix::Duration g_longest_wait{};
Line* g_reading_line = nullptr;
std::string g_read;
void ReadingWait(posix::Instant) { g_read += g_reading_line->ReadAll(); }
void IdleWait(posix::Instant until) { g_longest_wait = std::max(g_longest_wait, posix::Duration(until - Now())); }

TEST_P(OutputFlowOn, DrainWithTheHostsWaitEndsWithTheLastByteOrAStall) {
    Line line(GetParam());
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, false);
    const std::string bytes = Numbered(line.Overfull());
    line::QueueOutput(flow, bytes);
    g_reading_line = &line;
    g_read.clear();
    EXPECT_EQ(0, line::DrainOutput(flow, posix::kNoDeadline, posix::seconds(10), ReadingWait));
    g_read += line.ReadAll();
    EXPECT_EQ(bytes, g_read);

    line::QueueOutput(flow, std::string(line.Overfull(), 'x'));
    const posix::Instant start = Now();
    EXPECT_EQ(ETIMEDOUT, line::DrainOutput(flow, posix::kNoDeadline, milliseconds(30), IdleWait));
    EXPECT_GE(Now() - start, milliseconds(30));
    EXPECT_LT(Now() - start, posix::seconds(5));
    EXPECT_LE(g_longest_wait, milliseconds(20)) << "the host waits in short slices";
    EXPECT_TRUE(line::OutputPending(flow));
}

// The stall time-out counts from the last byte the line took: a slow line
// still taking bytes is drained to its end however long that takes, and a
// stalled one is given up on even while the host queues more behind what
// it holds (the door answers its caller's negotiation meanwhile).
line::OutputFlow* g_waiting_flow = nullptr;
// Writes what the paced line takes until `until`, as a host's wait does, the
// far end reading all it gets.
void PacedWait(posix::Instant until) {
    for (posix::Instant now = Now(); now < until; now = Now()) {
        line::PushOutput(*g_waiting_flow, now);
        g_read += g_reading_line->ReadAll();
        std::this_thread::sleep_until(std::min(until, line::NextWrite(*g_waiting_flow, now)));
    }
}
void QueueingWait(posix::Instant until) {
    line::QueueOutput(*g_waiting_flow, "answer");
    std::this_thread::sleep_until(until);
}

TEST_P(OutputFlowOn, DrainTellsASlowLineFromAStalledOne) {
    // 8,000 bytes at 20,000 B/s: 400 ms, four times the stall time-out.
    Line slow(GetParam(), false);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, slow.near_end, slow.write_call, false, posix::microseconds(50));
    line::QueueOutput(flow, Numbered(8000));
    g_reading_line = &slow;
    g_waiting_flow = &flow;
    g_read.clear();
    const posix::Instant start = Now();
    EXPECT_EQ(0, line::DrainOutput(flow, start + posix::seconds(10), milliseconds(100), PacedWait));
    EXPECT_GE(Now() - start, 8000 * posix::microseconds(50) - milliseconds(5));
    g_read += slow.ReadAll();
    EXPECT_TRUE(g_read == Numbered(8000)) << g_read.size() << " of " << Numbered(8000).size() << " bytes";

    Line stalled(GetParam());
    line::StartOutputFlow(flow, stalled.near_end, stalled.write_call, false);
    line::QueueOutput(flow, std::string(stalled.Overfull(), 'x'));
    const posix::Instant stall_start = Now();
    EXPECT_EQ(ETIMEDOUT, line::DrainOutput(flow, stall_start + posix::seconds(3), milliseconds(60), QueueingWait));
    EXPECT_LT(Now() - stall_start, posix::seconds(2)) << "given up at the deadline, not after the stall";
    EXPECT_TRUE(line::OutputPending(flow));
}

// The pace on a clock that ticks every millisecond, the far end reading all
// the while: no faster than the pace, and no credit for a pause.
TEST_P(OutputFlowOn, PacedToTheLineSpeedWithoutCreditForIdleTime) {
    Line line(GetParam());
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, false, posix::Duration(posix::seconds(1)) / 960);
    EXPECT_EQ(posix::kNoDeadline, line::NextWrite(flow, AtMs(5))) << "nothing queued";
    line::QueueOutput(flow, std::string(5000, 'x'));
    EXPECT_EQ(AtMs(5), line::NextWrite(flow, AtMs(5))) << "the first byte waits for nothing";
    std::string received;
    for (uint64_t ms = 0; ms <= 1000; ++ms) {
        ASSERT_EQ(0, line::PushOutput(flow, AtMs(ms)));
        received += line.ReadAll();
    }
    EXPECT_NEAR(double(flow.bytes_written), 960.0, 8.0);
    const uint64_t before = flow.bytes_written;
    for (uint64_t ms = 60000; ms <= 60500; ++ms) {
        ASSERT_EQ(0, line::PushOutput(flow, AtMs(ms)));
        received += line.ReadAll();
    }
    EXPECT_NEAR(double(flow.bytes_written - before), 480.0, 8.0);
    // The next byte's time lies ahead while the pace holds it back.
    EXPECT_GT(line::NextWrite(flow, AtMs(60500)), AtMs(60500));
    EXPECT_EQ(received.size(), flow.bytes_written);
}

std::string DescriptorName(const ::testing::TestParamInfo<Kind>& param) {
    return param.param == Kind::kPipe ? "PipeWrittenWithWrite" : "SocketWrittenWithSend";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, OutputFlowOn, ::testing::Values(Kind::kPipe, Kind::kSocket), DescriptorName);

}  // namespace

// The lost-answer rule both hosts follow: each answer written off on its
// own time, and once kLostAnswersGiveUp are lost the far end is asked no
// more and owes nothing, so no frame and no way out waits for it again.
TEST_P(OutputFlowOn, AfterTheLostAnswersGiveUpNothingMoreIsAskedOrOwed) {
    Line line(GetParam(), false);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    // Longer than a frame that may follow one unanswered.
    const std::string frame(line::kOverlappedFrameBytes + 1, 'x');
    posix::Instant now = Now();
    for (uint32_t lost = 1; lost <= line::kLostAnswersGiveUp; ++lost) {
        line::QueueFrame(flow, frame);
        ASSERT_EQ(0, line::PushOutput(flow));
        line.ReadAll();
        EXPECT_FALSE(line::ReadyForFrame(flow)) << "frame " << lost << " waits for its answer";
        EXPECT_FALSE(line::TakeLostStatus(flow, now)) << "lost before its time";
        now = Now() + line::kLeastLossWait;
        ASSERT_TRUE(line::TakeLostStatus(flow, now)) << "lost " << lost;
        EXPECT_EQ(lost == line::kLostAnswersGiveUp, line::StatusGivenUp(flow));
        EXPECT_EQ(lost < line::kLostAnswersGiveUp, flow.asks_status) << "asked after " << lost << " lost";
    }
    EXPECT_EQ(0u, line::StatusUnanswered(flow));
    EXPECT_TRUE(line::ReadyForFrame(flow));
    EXPECT_EQ(frame.size(), line::QueueFrame(flow, frame)) << "a request after the give-up";
}

// A frame waits for the latest frame's answer only until it is overdue
// (twice the round trip or the reading, kLeastAnswerDueWait at least): a far
// end that loses answers keeps its frames, each lost answer still written
// off only at its loss wait. An answer that comes beyond the oldest's due
// time with more owed may be a later request's: it is counted and measures
// nothing, so one lost answer never stretches every wait.
TEST_P(OutputFlowOn, AFrameGoesOnceTheLatestAnswerIsOverdueAndALateAnswerMeasuresNothing) {
    Line line(GetParam(), false);
    line::OutputFlow flow;
    line::StartOutputFlow(flow, line.near_end, line.write_call, true);
    line::CountRoundTrip(flow, milliseconds(2), 300);
    const std::string frame(line::kOverlappedFrameBytes + 1, 'f');
    line::QueueFrame(flow, frame);
    EXPECT_EQ(posix::kNoDeadline, line::AnswerDueAt(flow)) << "the request not yet written";
    const posix::Instant before = Now();
    ASSERT_EQ(0, line::PushOutput(flow));
    const posix::Instant after = Now();
    line.ReadAll();
    const posix::Instant due_at = line::AnswerDueAt(flow);
    EXPECT_LE(before + line::kLeastAnswerDueWait, due_at);
    EXPECT_GE(after + line::kLeastAnswerDueWait, due_at);
    EXPECT_FALSE(line::ReadyForFrame(flow, due_at - milliseconds(1))) << "before its due time";
    EXPECT_TRUE(line::ReadyForFrame(flow, due_at)) << "overdue";
    EXPECT_FALSE(line::WriteOffLostStatus(flow, due_at)) << "overdue is not lost";

    // An overdue answer, come after all, measures nothing: the answers
    // may be any request's from then on.
    const posix::Duration round_trip = flow.slowest_round_trip;
    line::TakeStatusReport(flow, before + posix::seconds(1));
    EXPECT_EQ(round_trip, flow.slowest_round_trip) << "an answer after a frame went without it";

    // Short frames go ahead of their answers; the first answer is lost and
    // the second comes a second after the first request: it measures no
    // round trip.
    line::OutputFlow overlapped;
    line::StartOutputFlow(overlapped, line.near_end, line.write_call, true);
    line::CountRoundTrip(overlapped, milliseconds(2), 300);
    const posix::Instant first = Now();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(line::ReadyForFrame(overlapped));
        line::QueueFrame(overlapped, "short");
        ASSERT_EQ(0, line::PushOutput(overlapped));
    }
    line.ReadAll();
    line::TakeStatusReport(overlapped, first + posix::seconds(1));
    EXPECT_EQ(milliseconds(2), overlapped.slowest_round_trip) << "a late answer with two owed";
    EXPECT_EQ(1u, line::StatusUnanswered(overlapped));

    // Frames waiting for no answer, or none owed: nothing is due; with all
    // answered, the next answer is the next request's again.
    line::TakeStatusReport(flow);
    EXPECT_EQ(posix::kNoDeadline, line::AnswerDueAt(flow)) << "all answered";
    EXPECT_FALSE(flow.answers_unmatched);
    line::QueueFrame(flow, frame);
    ASSERT_EQ(0, line::PushOutput(flow));
    flow.awaits_status = false;
    EXPECT_EQ(posix::kNoDeadline, line::AnswerDueAt(flow)) << "frames that wait for no answer";

    // Nothing measured yet: a slow line is not told from a lost answer, and
    // only the loss wait lets the next frame go.
    line::OutputFlow unmeasured;
    line::StartOutputFlow(unmeasured, line.near_end, line.write_call, true);
    line::QueueFrame(unmeasured, frame);
    ASSERT_EQ(0, line::PushOutput(unmeasured));
    line.ReadAll();
    EXPECT_EQ(posix::kNoDeadline, line::AnswerDueAt(unmeasured)) << "nothing measured";
}
