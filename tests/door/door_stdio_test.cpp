// The door with standard input and output as the connection: a pipe pair,
// as a board's standard I/O door gives it, and a terminal, which gets raw
// mode for the show and its settings back at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "door_session.h"
#include "show_phases.h"

namespace {

using namespace std::string_literals;

struct Child {
    pid_t pid = -1;
    int status = 0;
};

// Starts the door with `in` and `out` as its standard input and output;
// with `stack_limit_bytes`, its stack limited to that (RLIMIT_STACK), as by
// `ulimit -s`.
Child StartDoor(int in, int out, const std::vector<std::string>& connection = {"--stdio"}, int err = -1,
                size_t stack_limit_bytes = 0) {
    std::vector<std::string> arguments = {MIREWAY_DOOR};
    arguments.insert(arguments.end(), connection.begin(), connection.end());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
        if (stack_limit_bytes != 0) {
            const rlimit stack{stack_limit_bytes, stack_limit_bytes};
            if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(126);
        }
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

// A DOOR32.SYS of `text` in a new temporary file; its path.
std::string WriteDropFile(const std::string& text) {
    char path[] = "/tmp/mireway-door-drop-XXXXXX";
    const int drop = mkstemp(path);
    EXPECT_EQ(write(drop, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(drop);
    return path;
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
    // kLineMode: the caller's own terminal holds its input until Enter (ssh
    // -T leaves it so), and its start-up answers come late, with the key,
    // in one line; a status request asked after that would be answered
    // into the caller's shell once the door has gone.
    enum class Caller { kKey, kHangUp, kLineMode };
    for (Caller caller : {Caller::kKey, Caller::kHangUp, Caller::kLineMode}) {
        SCOPED_TRACE(static_cast<int>(caller));
        int to_door[2];
        int from_door[2];
        ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
        Child child = StartDoor(to_door[0], from_door[1]);
        close(to_door[0]);
        close(from_door[1]);
        std::string output;
        ASSERT_TRUE(ReadUntil(from_door[0], output, "stargazers!!", 30000));
        if (caller == Caller::kHangUp) {
            // The reader goes away: the next write is an EPIPE, never a
            // SIGPIPE that kills the door.
            close(from_door[0]);
            ASSERT_EQ(write(to_door[1], "x", 1), 1);
            EXPECT_EQ(WaitExit(child, 30000), 255);
            close(to_door[1]);
            continue;
        }
        const std::string line = caller == Caller::kLineMode ? "\x1b[<0;3;4;5;6;7c\x1b[0n\x1b[1;1Rx\n" : "x";
        ASSERT_EQ(write(to_door[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        const size_t after_key = output.size();
        EXPECT_TRUE(ReadUntil(from_door[0], output, "- 0105 550100", 30000));
        EXPECT_EQ(WaitExit(child, 30000), 0);
        ReadUntil(from_door[0], output, "\x01", 1000);
        EXPECT_EQ(output.find("\x1b[5n", after_key), std::string::npos) << "a status request after the line";
        close(to_door[1]);
        close(from_door[0]);
    }
}

TEST(DoorStdio, LocalDropFileUsesStandardInputAndOutput) {
    const std::string path = WriteDropFile("0\r\n0\r\n0\r\nBoard\r\n1\r\nSysop\r\nsysop\r\n255\r\n999\r\n1\r\n1\r\n");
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
    unlink(path.c_str());
}

// A pseudo-terminal as the door's standard input and output, with its
// settings and its descriptor's flags as found.
struct DoorTerminal {
    int master = -1;
    int slave = -1;
    termios before{};
    int flags_before = -1;
    ~DoorTerminal() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// The door started on it and shown to its panel, the terminal raw.
void StartAtThePanel(DoorTerminal& terminal, Child& child, std::string& output, size_t stack_limit_bytes = 0) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&terminal.master, &terminal.slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(terminal.slave, &terminal.before), 0);
    terminal.flags_before = fcntl(terminal.slave, F_GETFL);
    child = StartDoor(terminal.slave, terminal.slave, {"--stdio"}, -1, stack_limit_bytes);
    ASSERT_TRUE(ReadUntil(terminal.master, output, "stargazers!!", 30000));
    termios during{};
    ASSERT_EQ(tcgetattr(terminal.slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
}

void ExpectAsFound(const DoorTerminal& terminal) {
    termios after{};
    ASSERT_EQ(tcgetattr(terminal.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, terminal.before.c_lflag);
    EXPECT_EQ(after.c_iflag, terminal.before.c_iflag);
    EXPECT_EQ(after.c_oflag, terminal.before.c_oflag);
    EXPECT_EQ(0, memcmp(after.c_cc, terminal.before.c_cc, sizeof after.c_cc));
    // The descriptor is shared with whoever started the door: it must not
    // be left non-blocking.
    EXPECT_EQ(fcntl(terminal.slave, F_GETFL), terminal.flags_before);
}

// The show played to its end from the panel's key; the terminal as found
// after. `stack_bytes`: the door's stack limit, none when 0.
void PlayToTheEndAndExpectAsFound(size_t stack_bytes) {
    DoorTerminal terminal;
    Child child;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(StartAtThePanel(terminal, child, output, stack_bytes));
    ASSERT_EQ(write(terminal.master, "x", 1), 1);
    EXPECT_TRUE(ReadUntil(terminal.master, output, "- 0105 550100", 30000));
    EXPECT_EQ(WaitExit(child, 30000), 0);
    ExpectAsFound(terminal);
}

TEST(DoorStdio, TerminalIsRawDuringTheShowAndPutBackAfter) { PlayToTheEndAndExpectAsFound(0); }

// As `ulimit -s 64` leaves it: the door's stack use fits in 64 KB (the
// player's terminfo reader does not), so it plays the show to its end and
// puts the terminal back.
TEST(DoorStdio, ASixtyFourKilobyteStackPlaysTheShowAndPutsTheTerminalBack) {
    PlayToTheEndAndExpectAsFound(size_t{64} * 1024);
}

// A fault mid-show (here sent from outside) puts back what the way out
// would, from the fault's own stack: the settings, the shared descriptor's
// flags; then the door dies of it.
TEST(DoorStdio, AFaultPutsTheTerminalBackAndDiesOfIt) {
    DoorTerminal terminal;
    Child child;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(StartAtThePanel(terminal, child, output));
    kill(child.pid, SIGSEGV);
    EXPECT_EQ(WaitExit(child, 30000), -1);
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    ExpectAsFound(terminal);
}

TEST(DoorStdio, CallerWhoNeverReadsCannotGrowTheDoorAndABreakStillEndsIt) {
    // The caller floods the telnet server end with 10 MB of requests for
    // every option and reads nothing; the door's end takes little, so its
    // own output backs up at once.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int small = 4096;
    ASSERT_EQ(setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    Child child = StartDoor(pair[1], pair[1], {"--stdio", "--telnet"});
    close(pair[1]);
    // The server end offers to echo and to suppress go-ahead (it never asks
    // the client to echo: a client told DO ECHO echoes every key itself).
    std::string negotiation;
    ASSERT_TRUE(ReadUntil(pair[0], negotiation, "\xff\xfb\x03", 5000));
    EXPECT_EQ(negotiation.substr(0, 6), "\xff\xfb\x01\xff\xfb\x03");
    // What the door had taken before the flood: under the sanitizers its
    // shadow memory and allocator are most of it.
    const long before_kb = farterm::PeakResidentKb(child.pid);
    std::string flood;
    for (int option = 0; option < 256; ++option) flood += "\xff\xfb"s + char(option) + "\xff\xfd"s + char(option);
    const size_t total = 10u << 20;
    size_t sent = 0;
    while (sent < total) {
        // The door may stop reading while its output waits: then the flood
        // has done what it can.
        pollfd writable{pair[0], POLLOUT, 0};
        if (poll(&writable, 1, 3000) <= 0) break;
        const ssize_t n = send(pair[0], flood.data() + sent % flood.size(), flood.size() - sent % flood.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
    const long peak_kb = farterm::PeakResidentKb(child.pid);
    EXPECT_GT(peak_kb, 0);
    // Unbounded, 10 MB of negotiation grew the door by more than 7 MB.
    EXPECT_LT(peak_kb - before_kb, 1024) << "after " << sent << " bytes of negotiation";
#ifndef MIREWAY_SANITIZED
    EXPECT_LT(peak_kb, 4096) << "after " << sent << " bytes of negotiation";
#endif
    // A break with the closing drain stuck: the door still ends, at once
    // rather than after the drain's own time-out.
    const uint64_t break_ns = farterm::NowNs();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child, 30000), 255);
    EXPECT_LT(farterm::NowNs() - break_ns, 5000000000ull);
    close(pair[0]);
}

// A drop file that goes on past 64 KB before its line 10 (here a sparse
// file of 20 GB, its first lines good, the rest a hole of zeros) is refused
// by name once 64 KB are read, never read to its end.
TEST(DoorStdio, ADropFileTooLongIsRefusedByName) {
    const std::string path = WriteDropFile("2\r\n0\r\n");
    ASSERT_EQ(truncate(path.c_str(), 20ll << 30), 0);
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child = StartDoor(null, null, {"--door32", path}, errors[1]);
    close(errors[1]);
    close(null);
    EXPECT_EQ(WaitExit(child, 30000), 1);
    std::string error;
    ReadUntil(errors[0], error, "\n", 5000);
    EXPECT_EQ(error, "mireway-door: drop file " + path + " is longer than 65536 bytes up to its line 10\n");
    close(errors[0]);
    unlink(path.c_str());
}

TEST(DoorStdio, ADatagramSocketIsRefusedByItsType) {
    // A connected UDP socket passes every test of a connected socket but
    // its type.
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(connect(udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string path =
        WriteDropFile("2\r\n0\r\n38400\r\nBoard\r\n1\r\nSysop\r\nsysop\r\n255\r\n999\r\n1\r\n1\r\n");
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    Child child = StartDoor(udp, udp, {"--door32", path}, errors[1]);
    close(errors[1]);
    EXPECT_EQ(WaitExit(child, 30000), 1);
    std::string error;
    ReadUntil(errors[0], error, "\n", 5000);
    EXPECT_EQ(error, "mireway-door: drop file: line 2: descriptor 0 is a datagram socket, not a stream socket\n");
    close(errors[0]);
    close(udp);
    unlink(path.c_str());
}

}  // namespace
