// The output's flow control on a pipe the test reads at will: nothing ever
// blocks, what the pipe does not take is carried, and frames wait for the
// line and for the terminal's status reports.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "console/emulated/terminal/output_flow.h"

namespace {

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(0, pipe(ends));
        read_end = ends[0];
        write_end = ends[1];
        fcntl(write_end, F_SETFL, fcntl(write_end, F_GETFL) | O_NONBLOCK);
        fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe() {
        close(read_end);
        if (write_end >= 0) close(write_end);
    }
    std::string ReadAll() {
        std::string bytes;
        char buffer[65536];
        for (ssize_t n; (n = read(read_end, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
        return bytes;
    }
};

TEST(OutputFlow, WhatTheLineCannotTakeIsCarriedAndArrivesWholeAndInOrder) {
    Pipe line;
    terminal::OutputFlow flow;
    terminal::StartOutputFlow(flow, line.write_end, false);
    const int capacity = fcntl(line.write_end, F_GETPIPE_SZ);
    std::string big;
    for (int i = 0; big.size() < size_t(capacity) * 2; ++i) big += std::to_string(i) + ",";
    terminal::QueueFrame(flow, big);
    EXPECT_EQ(0, terminal::PushOutput(flow));  // returns at once, the pipe full
    EXPECT_TRUE(terminal::OutputPending(flow));
    EXPECT_FALSE(terminal::ReadyForFrame(flow)) << "a new frame while the last is still queued";
    std::string arrived;
    while (terminal::OutputPending(flow)) {
        arrived += line.ReadAll();
        EXPECT_EQ(0, terminal::PushOutput(flow));
    }
    arrived += line.ReadAll();
    EXPECT_EQ(big, arrived);
    EXPECT_EQ(big.size(), flow.bytes_written);
    EXPECT_TRUE(terminal::ReadyForFrame(flow));
}

// After each frame a status request; a new frame only while at most one
// is unanswered; answers beyond the requests count for nothing.
TEST(OutputFlow, StatusReportsKeepTheViewerAtMostOneFrameBehind) {
    Pipe line;
    terminal::OutputFlow flow;
    terminal::StartOutputFlow(flow, line.write_end, true);
    terminal::TakeStatusReport(flow);
    EXPECT_EQ(0u, terminal::StatusUnanswered(flow));
    terminal::QueueFrame(flow, "one");
    terminal::PushOutput(flow);
    EXPECT_TRUE(terminal::ReadyForFrame(flow));
    terminal::QueueFrame(flow, "two");
    terminal::PushOutput(flow);
    EXPECT_EQ(2u, terminal::StatusUnanswered(flow));
    EXPECT_FALSE(terminal::ReadyForFrame(flow));
    terminal::TakeStatusReport(flow);
    EXPECT_TRUE(terminal::ReadyForFrame(flow));
    terminal::QueueFrame(flow, "");  // nothing to draw: no request either
    EXPECT_EQ(1u, terminal::StatusUnanswered(flow));
    EXPECT_EQ("one\x1b[5ntwo\x1b[5n", line.ReadAll());
}

TEST(OutputFlow, AWriteErrorStopsEverythingAndDrainHonoursItsDeadline) {
    Pipe line;
    terminal::OutputFlow flow;
    terminal::StartOutputFlow(flow, line.write_end, false);
    const int capacity = fcntl(line.write_end, F_GETPIPE_SZ);
    terminal::QueueOutput(flow, std::string(size_t(capacity) + 10, 'x'));
    // Nobody reads: the drain gives up at its deadline.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_ns = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    EXPECT_EQ(ETIMEDOUT, terminal::DrainOutput(flow, now_ns + 20000000u));
    // The reader goes away: the write fails, and the error stays.
    close(line.read_end);
    line.read_end = open("/dev/null", O_RDONLY);
    line.ReadAll();
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(EPIPE, terminal::DrainOutput(flow, 0));
    EXPECT_EQ(EPIPE, terminal::PushOutput(flow));
    EXPECT_FALSE(terminal::OutputPending(flow));
}

}  // namespace
