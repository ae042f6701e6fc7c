// The door's output to the caller's line: paced to the line's speed on a
// given clock, a remainder carried over when the line takes no more, a
// hang-up reported, never a block.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console/emulated/door/line_output.h"
#include "console/emulated/terminal/key_decoder.h"

namespace {

std::string ReadAvailable(int fd) {
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

struct Pair {
    int fds[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~Pair() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

TEST(LineOutput, PacedToTheLineSpeedWithoutCreditForIdleTime) {
    Pair pair;
    door::LineOutput line;
    door::StartLineOutput(line, pair.fds[0], true, 9600);  // 960 bytes a second
    door::QueueOutput(line, std::string(5000, 'x'));
    // A second of a clock that ticks every millisecond, the caller reading
    // all the while.
    std::string received;
    for (uint64_t ms = 0; ms <= 1000; ++ms) {
        ASSERT_TRUE(door::WriteSome(line, ms * 1000000));
        received += ReadAvailable(pair.fds[1]);
    }
    EXPECT_NEAR(static_cast<double>(line.bytes_written), 960.0, 8.0);
    // A long pause earns no burst: after it the pace is the same.
    const uint64_t before = line.bytes_written;
    for (uint64_t ms = 60000; ms <= 60500; ++ms) {
        ASSERT_TRUE(door::WriteSome(line, ms * 1000000));
        received += ReadAvailable(pair.fds[1]);
    }
    EXPECT_NEAR(static_cast<double>(line.bytes_written - before), 480.0, 8.0);
    // The next byte's time lies ahead while the pace holds it back.
    EXPECT_GT(door::NextWriteNs(line, 60500000000ull), 60500000000ull);
    EXPECT_EQ(received.size(), line.bytes_written);
}

TEST(LineOutput, WhatTheLineDoesNotTakeIsCarriedOverInOrder) {
    Pair pair;
    int small = 4096;
    setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    door::LineOutput line;
    door::StartLineOutput(line, pair.fds[0], true, 0);
    std::string sent;
    for (int i = 0; i < 200000; ++i) sent += static_cast<char>('a' + i % 26);
    door::QueueOutput(line, sent.substr(0, 100000));
    ASSERT_TRUE(door::WriteSome(line, 0));
    EXPECT_GT(door::PendingBytes(line), 0u) << "the line took everything: the test shows nothing";
    door::QueueOutput(line, sent.substr(100000));
    std::string received;
    for (int round = 0; round < 100000 && received.size() < sent.size(); ++round) {
        ASSERT_TRUE(door::WriteSome(line, 0));
        received += ReadAvailable(pair.fds[1]);
    }
    EXPECT_EQ(door::PendingBytes(line), 0u);
    EXPECT_TRUE(received == sent);
}

TEST(LineOutput, AHangUpIsReportedAndNothingMoreIsWritten) {
    Pair pair;
    door::LineOutput line;
    door::StartLineOutput(line, pair.fds[0], true, 0);
    close(pair.fds[1]);
    pair.fds[1] = -1;
    door::QueueOutput(line, "frame");
    EXPECT_FALSE(door::WriteSome(line, 0));
    EXPECT_TRUE(line.error == EPIPE || line.error == ECONNRESET) << line.error;
    door::QueueOutput(line, "more");
    EXPECT_FALSE(door::WriteSome(line, 0));
    EXPECT_EQ(line.bytes_written, 0u);
}

// The answers a caller's terminal gives to the door's questions are reports,
// never keys.
TEST(KeyDecoder, FeatureAndStatusReportsAreNoKeys) {
    struct Case {
        const char* bytes;
        terminal::InputKind kind;
        bool palette_settable;
    };
    const Case cases[] = {
        {"\x1b[<0;2;3;4;5;6;7c", terminal::InputKind::kFeatureReport, true},
        {"\x1b[<2c", terminal::InputKind::kFeatureReport, true},
        {"\x1b[<0;3;12;22c", terminal::InputKind::kFeatureReport, false},
        {"\x1b[<c", terminal::InputKind::kFeatureReport, false},
        {"\x1b[0n", terminal::InputKind::kStatusReport, false},
    };
    for (const Case& c : cases) {
        terminal::KeyDecoder decoder;
        terminal::ResetDecoder(decoder);
        terminal::InputEvents events{};
        for (const char* p = c.bytes; *p != 0; ++p)
            terminal::FeedInputByte(decoder, static_cast<uint8_t>(*p), {}, events);
        ASSERT_EQ(events.count, 1) << c.bytes + 1;
        EXPECT_EQ(events.items[0].kind, c.kind) << c.bytes + 1;
        EXPECT_EQ(events.items[0].palette_settable, c.palette_settable) << c.bytes + 1;
    }
}

}  // namespace
