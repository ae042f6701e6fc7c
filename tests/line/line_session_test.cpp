// The one wait on a line, on a socket pair with hosts of the test's own:
// bytes handed over in reads of the host's size, the output pushed, a
// begun sequence resolved only once its time-out is up, the key time-out
// pressed at its instant.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/emulated/line/line_session.h"
#include "console/emulated/posix/timeouts.h"

namespace {

// What the test's host saw.
struct Seen {
    std::vector<size_t> reads;
    size_t bytes = 0;
    size_t bytes_wanted = 0;
    bool pending = false;
    int resolved = 0;
    bool key_pressed = false;
    bool gone = false;
};
Seen g_seen;

bool Pending() { return g_seen.pending; }
bool Resolve() {
    g_seen.pending = false;
    ++g_seen.resolved;
    return true;
}
bool TakeBytes(const uint8_t* /*bytes*/, size_t count) {
    g_seen.reads.push_back(count);
    g_seen.bytes += count;
    return g_seen.bytes >= g_seen.bytes_wanted;
}
void PlanReading(const line::WaitCall& /*call*/, posix::Instant now, line::LinePass& pass) {
    pass.input_events = POLLIN;
    pass.sequence_from = now;
}
void TakeWriteResult(int error) { EXPECT_EQ(error, 0); }
void HangUp() { g_seen.gone = true; }
void PressKey() { g_seen.key_pressed = true; }
bool KeyPressed(const line::WaitCall& /*call*/, posix::Instant /*now*/) { return g_seen.key_pressed; }
bool GoneOrLate(const line::WaitCall& call, posix::Instant now) { return g_seen.gone || now >= call.deadline; }

class LineSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = Seen{};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        line::StartOutputFlow(flow_, fds_[0], line::WriteCall::kSend, false);
        session_.input_fd = fds_[0];
        session_.input_socket = true;
        session_.flow = &flow_;
        session_.sequence_pending = Pending;
        session_.resolve_sequence = Resolve;
        session_.plan = PlanReading;
        session_.take_write_result = TakeWriteResult;
        session_.take_bytes = TakeBytes;
        session_.hang_up = HangUp;
    }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    int fds_[2]{};
    line::OutputFlow flow_{};
    line::LineSession session_;
};

TEST_F(LineSessionTest, HandsTheInputOverInReadsOfTheHostsSize) {
    ASSERT_EQ(write(fds_[1], "abcdefghij", 10), 10);
    g_seen.bytes_wanted = 10;
    session_.read_bytes = 4;
    line::WaitOnLine(session_, line::WaitCall{});
    EXPECT_EQ(g_seen.reads, (std::vector<size_t>{4, 4, 2}));

    // A far end gone is the host's hang-up, however it reads.
    g_seen = Seen{};
    g_seen.bytes_wanted = 1;
    session_.key_timed_out = PressKey;
    session_.wait_over = GoneOrLate;
    shutdown(fds_[1], SHUT_WR);
    line::WaitOnLine(session_, line::WaitCall{posix::Now() + posix::seconds(5), 0, posix::kNoDeadline});
    EXPECT_TRUE(g_seen.gone);
    EXPECT_TRUE(g_seen.reads.empty());
}

TEST_F(LineSessionTest, PushesTheOutputUntilTheHostIsDone) {
    line::QueueOutput(flow_, "queued frame");
    session_.wait_over = KeyPressed;
    session_.key_timed_out = PressKey;
    session_.plan = [](const line::WaitCall& /*call*/, posix::Instant /*now*/, line::LinePass& pass) {
        pass.output_events = POLLOUT;
    };
    const posix::Instant start = posix::Now();
    line::WaitOnLine(session_, line::WaitCall{posix::kNoDeadline, 0, start + posix::milliseconds(20)});
    EXPECT_FALSE(line::OutputPending(flow_));
    char got[32] = {};
    ASSERT_EQ(read(fds_[1], got, sizeof got), 12);
    EXPECT_EQ(std::string(got), "queued frame");
    // The key time-out pressed its key at its instant, not before.
    EXPECT_TRUE(g_seen.key_pressed);
    EXPECT_GE(posix::Now() - start, posix::milliseconds(20));
}

TEST_F(LineSessionTest, ResolvesABegunSequenceOnlyOnceItsTimeOutIsUp) {
    g_seen.pending = true;
    g_seen.bytes_wanted = 1000;
    const posix::Instant start = posix::Now();
    // Bytes that come meanwhile, short of the host's end, do not resolve it.
    ASSERT_EQ(write(fds_[1], "[1;", 3), 3);
    line::WaitOnLine(session_, line::WaitCall{});
    EXPECT_EQ(g_seen.resolved, 1);
    EXPECT_EQ(g_seen.bytes, 3U);
    EXPECT_GE(posix::Now() - start, posix::kSequenceTimeout);
}

}  // namespace
