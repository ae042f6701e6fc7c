// Plays the whole show through the door to callers over loopback TCP, in
// the door's two ways of fading (the caller's palette, or ANSI-16 cells
// recoloured), read as fast as it comes or at 3,600 B/s, and prints what it
// cost: bytes per darkening, frames skipped, and the time from the key to
// the last byte, against the same mode read at full speed.
//
// With `load N`, N callers at once against one socat service instead
// (door_load.h).
//
// Not a test: the figures depend on the machine, and are printed, never
// judged by a pass or a fail.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "console/emulated/hosts/door/door.h"
#include "console/emulated/posix/show_stats.h"
#include "door_load.h"
#include "far_terminal.h"

namespace {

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

Result Play(const Setup& setup) {
    int client, server;
    farterm::ConnectOverLoopback(client, server);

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
        argv.reserve(arguments.size() + 1);
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        door::DoorMain(static_cast<int>(arguments.size()), argv.data());
    }
    close(stats_pipe[1]);
    close(server);

    // The caller's terminal answers what the door asks, as a SyncTERM-like
    // one does: the cursor and status reports, the feature report and the
    // palette query.
    farterm::Options options;
    options.utf8 = false;
    if (setup.palette) options.replies.palette = farterm::kPcPalette;
    options.replies.feature_report = true;
    options.read_bytes_per_second = setup.read_bps;
    farterm::Terminal caller;
    farterm::Open(caller, options, client);
    farterm::StartReading(caller);
    // The caller presses a key a moment after the panel has come.
    farterm::WaitForOutputContaining(caller, "stargazers!!", 60000);
    usleep(200000);
    farterm::Send(caller, "x");
    const uint64_t key_ns = farterm::NowNs();
    farterm::WaitForClosed(caller, 60000);
    farterm::StopReading(caller);

    Result result;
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
    result.key_to_last_byte_us = caller.last_byte_ns > key_ns ? (caller.last_byte_ns - key_ns) / 1000 : 0;
    result.bytes = caller.output.size();
    return result;
}

// The start-up's queries, as the door sends them to a caller that is no
// telnet server's.
const std::string kStartQueries = "\x1b]4;1;?\x1b\\\x1b[<c\x1b[5n\x1b[6n";

// Microseconds from the fork to the caller's first byte past `before` bytes:
// the door's first frame (its queries answered as a SyncTERM-like terminal
// answers them), or with `cat`, the queries alone written by cat, the
// least a program started afresh takes to reach the caller.
uint64_t FirstBytesUs(bool cat, size_t before) {
    int client, server;
    farterm::ConnectOverLoopback(client, server);
    char path[] = "/tmp/mireway-door-bench-XXXXXX";
    const int fd = mkstemp(path);
    const std::string drop = "2\r\n3\r\n38400\r\nBench\r\n1\r\nA\r\nA\r\n1\r\n1\r\n1\r\n1\r\n";
    const std::string& content = cat ? kStartQueries : drop;
    (void)!write(fd, content.data(), content.size());
    close(fd);
    farterm::Options options;
    options.utf8 = false;
    options.replies.palette = farterm::kPcPalette;
    options.replies.feature_report = true;
    farterm::Terminal caller;
    farterm::Open(caller, options, client);
    farterm::StartReading(caller);
    const uint64_t start_ns = farterm::NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(server, cat ? STDOUT_FILENO : 3);
        if (cat) execlp("cat", "cat", path, static_cast<char*>(nullptr));
        execl(MIREWAY_DOOR, "mireway-door", "--door32", path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(server);
    const bool came = farterm::WaitUntil(5000, 20, [&] { return farterm::OutputSize(caller) > before; });
    const uint64_t came_ns = farterm::NowNs();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    farterm::StopReading(caller);
    close(client);
    unlink(path);
    return came ? (came_ns - start_ns) / 1000 : 0;
}

// The median of `runs` tries, each alone.
double MedianFirstBytesMs(bool cat, size_t before) {
    constexpr int kRuns = 21;
    std::vector<uint64_t> us(kRuns);
    for (uint64_t& run_us : us) run_us = FirstBytesUs(cat, before);
    std::sort(us.begin(), us.end());
    return static_cast<double>(us[kRuns / 2]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "load") {
        const int callers = argc >= 3 ? atoi(argv[2]) : 0;
        if (callers < 1 || callers > 4000) {
            fputs("usage: mireway_door_bench [load CALLERS]  (1 to 4000 callers)\n", stderr);
            return 2;
        }
        return bench::RunDoorLoad(callers);
    }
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
    printf("goal: the panel's darkening in the palette, read fast, <= 3,200 B\n");
    // Alone, after the shows: the start is a matter of a few milliseconds.
    const double cat_ms = MedianFirstBytesMs(true, kStartQueries.size() - 1);
    const double door_ms = MedianFirstBytesMs(false, kStartQueries.size());
    printf(
        "first frame: %.2f ms from the start, against %.2f ms for cat of the queries' %zu bytes: %+.2f ms "
        "(median of 21; goal within 2 ms)\n",
        door_ms, cat_ms, kStartQueries.size(), door_ms - cat_ms);
    return 0;
}
