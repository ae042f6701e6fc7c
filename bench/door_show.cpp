// Plays the whole show through the door to callers over loopback TCP, in
// the door's two ways of fading (the caller's palette, or ANSI-16 cells
// recoloured), read as fast as it comes or at 3,600 B/s, and prints what it
// cost: bytes per darkening, frames skipped, and the time from the key to
// the last byte, against the same mode read at full speed.
//
// Not a test: the figures depend on the machine, and are printed, never
// judged by a pass or a fail.
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "console/emulated/hosts/door/door.h"
#include "console/emulated/posix/show_stats.h"

namespace {

uint64_t NowUs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void SendAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

struct Setup {
    const char* mode;      // how the caller's terminal answers
    bool palette;          // it says its palette can be set
    uint32_t read_bps;     // bytes per second the caller reads; 0: all at once
    const char* door_bps;  // the door's --bps, or null
};

struct Result {
    posix::ShowStats stats{};
    uint64_t key_to_last_byte_us = 0;
    uint64_t bytes = 0;
    int exit_code = -1;
};

// Answers what the door asks, as a SyncTERM-like terminal does: the cursor
// report, the status report, the feature report and the palette query.
void AnswerQueries(int client, const std::string& output, size_t from, bool palette) {
    const size_t scan = from < 8 ? 0 : from - 8;
    const struct {
        const char* query;
        std::string answer;
    } answers[] = {{"\x1b[6n", "\x1b[1;1R"},
                   {"\x1b[5n", "\x1b[0n"},
                   {"\x1b[<c", palette ? "\x1b[<0;2;3;4;5;6;7c" : "\x1b[<0;3;4;5;6;7c"},
                   {"\x1b]4;1;?", palette ? "\x1b]4;1;rgb:aaaa/0000/0000\x1b\\" : ""}};
    for (const auto& a : answers) {
        const size_t length = strlen(a.query);
        for (size_t at = output.find(a.query, scan); at != std::string::npos; at = output.find(a.query, at + 1))
            if (at + length > from && !a.answer.empty()) SendAll(client, a.answer);
    }
}

Result Play(const Setup& setup) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int server = accept(listener, nullptr, nullptr);
    close(listener);

    char drop_path[] = "/tmp/mireway-door-bench-XXXXXX";
    const int drop_fd = mkstemp(drop_path);
    const std::string drop =
        "2\r\n" + std::to_string(server) + "\r\n38400\r\nBench\r\n1\r\nA\r\nA\r\n1\r\n1\r\n1\r\n1\r\n";
    (void)!write(drop_fd, drop.data(), drop.size());
    close(drop_fd);

    int stats_pipe[2];
    (void)!pipe(stats_pipe);
    const pid_t pid = fork();
    if (pid == 0) {
        close(stats_pipe[0]);
        close(client);
        posix::g_stats_fd = stats_pipe[1];
        std::vector<std::string> arguments = {"mireway-door", "--door32", drop_path};
        if (setup.door_bps != nullptr) {
            arguments.push_back("--bps");
            arguments.push_back(setup.door_bps);
        }
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        door::DoorMain(static_cast<int>(arguments.size()), argv.data());
    }
    close(stats_pipe[1]);
    close(server);

    Result result;
    std::string output;
    uint64_t key_us = 0;
    uint64_t last_byte_us = 0;
    uint64_t panel_seen_us = 0;
    const uint64_t start_us = NowUs();
    uint64_t taken = 0;
    char buffer[65536];
    for (;;) {
        pollfd readable{client, POLLIN, 0};
        poll(&readable, 1, 5);
        if (panel_seen_us != 0 && key_us == 0 && NowUs() - panel_seen_us > 200000) {
            SendAll(client, "x");
            key_us = NowUs();
        }
        if (!(readable.revents & (POLLIN | POLLHUP))) continue;
        size_t want = sizeof buffer;
        if (setup.read_bps != 0) {
            const uint64_t allowed = (NowUs() - start_us) * setup.read_bps / 1000000u;
            if (allowed <= taken) {
                usleep(2000);
                continue;
            }
            if (allowed - taken < want) want = static_cast<size_t>(allowed - taken);
        }
        const ssize_t n = recv(client, buffer, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        taken += static_cast<uint64_t>(n);
        last_byte_us = NowUs();
        const size_t from = output.size();
        output.append(buffer, static_cast<size_t>(n));
        AnswerQueries(client, output, from, setup.palette);
        if (panel_seen_us == 0 && output.find("stargazers!!") != std::string::npos) panel_seen_us = NowUs();
    }
    close(client);
    unlink(drop_path);
    // The figures are larger than a pipe's atomic write: read until whole.
    size_t got = 0;
    while (got < sizeof result.stats) {
        const ssize_t n = read(stats_pipe[0], reinterpret_cast<char*>(&result.stats) + got, sizeof result.stats - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(stats_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.key_to_last_byte_us = key_us != 0 && last_byte_us > key_us ? last_byte_us - key_us : 0;
    result.bytes = output.size();
    return result;
}

}  // namespace

int main() {
    const Setup setups[] = {
        {"palette", true, 0, nullptr},  {"palette", true, 3600, nullptr},  {"palette", true, 3600, "28800"},
        {"ANSI-16", false, 0, nullptr}, {"ANSI-16", false, 3600, nullptr}, {"ANSI-16", false, 3600, "28800"},
    };
    constexpr size_t kCount = sizeof setups / sizeof setups[0];
    Result results[kCount];
    // Side by side: each plays its nine seconds in real time.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kCount; ++i) threads.emplace_back([&, i] { results[i] = Play(setups[i]); });
    for (std::thread& t : threads) t.join();

    // One frame of the 70.086 Hz clock.
    constexpr double kFrameUs = 1000000.0 / 70.086;
    printf("%-8s %-10s %-7s %6s %-44s %8s %9s %8s %5s\n", "mode", "read", "--bps", "bytes", "bytes per darkening",
           "skipped", "key->end", "excess", "exit");
    for (size_t i = 0; i < kCount; ++i) {
        const Setup& s = setups[i];
        const Result& r = results[i];
        const Result& fast = results[i / 3 * 3];
        std::string darkenings;
        for (uint32_t d = 0; d < r.stats.darkening_count; ++d)
            darkenings += (d ? " " : "") + std::to_string(r.stats.darkenings[d].bytes);
        const double excess_frames =
            (static_cast<double>(r.key_to_last_byte_us) - static_cast<double>(fast.key_to_last_byte_us)) / kFrameUs;
        printf("%-8s %-10s %-7s %6llu %-44s %8u %7.0fms %+6.1ffr %5d\n", s.mode,
               s.read_bps ? (std::to_string(s.read_bps) + "B/s").c_str() : "fast", s.door_bps ? s.door_bps : "-",
               static_cast<unsigned long long>(r.bytes), darkenings.c_str(), r.stats.frames_skipped,
               static_cast<double>(r.key_to_last_byte_us) / 1000.0, excess_frames, r.exit_code);
    }
    printf("excess: key to last byte beyond the same mode read at full speed, in 70.086 Hz frames\n");
    return 0;
}
