// The door with standard input and output as the connection: a pipe pair,
// as a board's standard I/O door gives it, and a terminal, which gets raw
// mode for the show and its settings back at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door_session.h"

namespace {

struct Child {
    pid_t pid = -1;
    int status = 0;
};

// Starts the door with `in` and `out` as its standard input and output.
Child StartDoor(int in, int out, std::vector<std::string> connection = {"--stdio"}) {
    std::vector<std::string> arguments = {MIREWAY_DOOR};
    for (const std::string& a : connection) arguments.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Reads `fd` into `output` until `text` has come (true) or it ends or the
// time is up (false).
bool ReadUntil(int fd, std::string& output, const std::string& text, int timeout_ms) {
    const uint64_t deadline = farterm::NowNs() + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    while (output.find(text) == std::string::npos) {
        if (farterm::NowNs() >= deadline) return false;
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return output.find(text) != std::string::npos;
        output.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

int WaitExit(Child& child, int timeout_ms) {
    const uint64_t deadline = farterm::NowNs() + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    while (waitpid(child.pid, &child.status, WNOHANG) != child.pid) {
        if (farterm::NowNs() >= deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &child.status, 0);
            return -1;
        }
        usleep(5000);
    }
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}

TEST(DoorStdio, PipePairPlaysTheShowAndAClosedReaderIsAHangUp) {
    for (bool hang_up : {false, true}) {
        int to_door[2];
        int from_door[2];
        ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
        Child child = StartDoor(to_door[0], from_door[1]);
        close(to_door[0]);
        close(from_door[1]);
        std::string output;
        ASSERT_TRUE(ReadUntil(from_door[0], output, "stargazers!!", 30000));
        if (hang_up) {
            // The reader goes away: the next write is an EPIPE, never a
            // SIGPIPE that kills the door.
            close(from_door[0]);
            ASSERT_EQ(write(to_door[1], "x", 1), 1);
            EXPECT_EQ(WaitExit(child, 30000), 255);
            close(to_door[1]);
            continue;
        }
        ASSERT_EQ(write(to_door[1], "x", 1), 1);
        EXPECT_TRUE(ReadUntil(from_door[0], output, "- 0105 550100", 30000));
        EXPECT_EQ(WaitExit(child, 30000), 0);
        close(to_door[1]);
        close(from_door[0]);
    }
}

TEST(DoorStdio, LocalDropFileUsesStandardInputAndOutput) {
    char path[] = "/tmp/mireway-door-local-XXXXXX";
    const int drop = mkstemp(path);
    const std::string text = "0\r\n0\r\n0\r\nBoard\r\n1\r\nSysop\r\nsysop\r\n255\r\n999\r\n1\r\n1\r\n";
    ASSERT_EQ(write(drop, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(drop);
    int to_door[2];
    int from_door[2];
    ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
    Child child = StartDoor(to_door[0], from_door[1], {"--door32", path});
    close(to_door[0]);
    close(from_door[1]);
    std::string output;
    EXPECT_TRUE(ReadUntil(from_door[0], output, "stargazers!!", 30000));
    ASSERT_EQ(write(to_door[1], "\r", 1), 1);
    EXPECT_TRUE(ReadUntil(from_door[0], output, "- 0105 550100", 30000));
    EXPECT_EQ(WaitExit(child, 30000), 0);
    close(to_door[1]);
    close(from_door[0]);
    unlink(path);
}

TEST(DoorStdio, TerminalIsRawDuringTheShowAndPutBackAfter) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const int flags_before = fcntl(slave, F_GETFL);
    Child child = StartDoor(slave, slave);
    std::string output;
    ASSERT_TRUE(ReadUntil(master, output, "stargazers!!", 30000));
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    ASSERT_EQ(write(master, "x", 1), 1);
    EXPECT_TRUE(ReadUntil(master, output, "- 0105 550100", 30000));
    EXPECT_EQ(WaitExit(child, 30000), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(0, memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
    // The descriptor is shared with whoever started the door: it must not
    // be left non-blocking.
    EXPECT_EQ(fcntl(slave, F_GETFL), flags_before);
    close(master);
    close(slave);
}

}  // namespace
