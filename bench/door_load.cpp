// N callers at once against one door service: socat listening on loopback
// with the options docs/door.md gives (reuseaddr, fork, a backlog and a
// number of children, each sized for N), each connection's door run with
// the documented arguments under mireway_door_rusage, which reports the
// door's processor time and peak resident set as it ends. The callers are
// light ones (load_caller.h), all served by this one thread: each answers
// the door's requests, presses a key 200 ms after the panel has come and
// reads to the end. Printed: the callers served to the closing line, the
// time from the key to the last byte against one caller alone, and what a
// door cost. The figures depend on the machine and are never judged.
#include "door_load.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "far_terminal.h"
#include "load_caller.h"

namespace bench {
namespace {

// A round ends by this even if callers are still on the line: the show
// takes about nine seconds, and a door is let go of within 70.
constexpr uint64_t kRoundNs = 120'000'000'000;
constexpr uint64_t kKeyDelayNs = 200'000'000;

using farterm::NowNs;

// Every caller's socket here and every door's under socat: the soft limit
// on descriptors goes up to the hard one, and socat inherits it.
void RaiseOpenFileLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) perror("bind");
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Listening once the port shows in state 0A in /proc/net/tcp: a probe
// connection would be served as a caller.
bool WaitListening(uint16_t port) {
    char wanted[32];
    snprintf(wanted, sizeof wanted, ":%04X 00000000:0000 0A", port);
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream table("/proc/net/tcp");
        std::stringstream text;
        text << table.rdbuf();
        if (text.str().find(wanted) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

// socat in a process group of its own, so that the round's end reaches
// every door it started.
pid_t StartService(uint16_t port, int callers, const std::string& report, const std::string& log) {
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) +
                               ",bind=127.0.0.1,reuseaddr,fork,backlog=" + std::to_string(std::max(512, callers)) +
                               ",max-children=" + std::to_string(callers);
    const std::string exec = std::string("EXEC:") + MIREWAY_DOOR_RUSAGE + " " + report + " " + MIREWAY_DOOR +
                             " --stdio --telnet --key-timeout 60";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

void StopService(pid_t pid) {
    kill(-pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
}

// Sends what the caller owes; the replies are a few bytes into an empty
// socket buffer.
void SendReplies(LoadCaller& caller) {
    if (caller.replies.empty() || caller.closed) return;
    (void)!send(caller.fd, caller.replies.data(), caller.replies.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    caller.replies.clear();
}

void Hang(LoadCaller& caller, int epoll_fd) {
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, caller.fd, nullptr);
    close(caller.fd);
    caller.closed = true;
}

void ReadCaller(LoadCaller& caller, int epoll_fd) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = recv(caller.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            FeedCaller(caller, buffer, static_cast<size_t>(count), NowNs());
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Hang(caller, epoll_fd);
        break;
    }
    SendReplies(caller);
}

// All connect at once, then every line is read until each has closed or the
// round's time is up.
std::vector<LoadCaller> Call(uint16_t port, int count) {
    std::vector<LoadCaller> callers(static_cast<size_t>(count));
    const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    const sockaddr_in address = Loopback(port);
    for (size_t i = 0; i < callers.size(); ++i) {
        LoadCaller& caller = callers[i];
        caller.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(caller.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS) {
            close(caller.fd);
            caller.closed = true;
            continue;
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = i;
        epoll_ctl(epoll_fd, EPOLL_CTL_ADD, caller.fd, &event);
    }
    const uint64_t end_ns = NowNs() + kRoundNs;
    std::vector<epoll_event> events(256);
    for (;;) {
        const uint64_t now = NowNs();
        bool open = false;
        uint64_t next_key_ns = end_ns;
        for (LoadCaller& caller : callers) {
            if (caller.closed) continue;
            open = true;
            if (caller.panel_ns == 0 || caller.key_ns != 0) continue;
            if (now >= caller.panel_ns + kKeyDelayNs) {
                (void)!send(caller.fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                caller.key_ns = NowNs();
            } else {
                next_key_ns = std::min(next_key_ns, caller.panel_ns + kKeyDelayNs);
            }
        }
        if (!open || now >= end_ns) break;
        const int timeout_ms = static_cast<int>((next_key_ns - std::min(next_key_ns, now)) / 1'000'000 + 1);
        const int ready = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout_ms);
        for (int e = 0; e < ready; ++e) ReadCaller(callers[events[static_cast<size_t>(e)].data.u64], epoll_fd);
    }
    for (LoadCaller& caller : callers)
        if (!caller.closed) close(caller.fd);
    close(epoll_fd);
    return callers;
}

struct DoorCost {
    int exit_code = 0;
    double cpu_ms = 0;
    double peak_rss_mb = 0;
};

// A door's line reaches the report just after its caller's line closes:
// waited for a few seconds at most.
std::vector<DoorCost> ReadReport(const std::string& path, size_t expected) {
    std::vector<DoorCost> costs;
    for (int tries = 0; tries < 500; ++tries) {
        costs.clear();
        std::ifstream report(path);
        long pid, cpu_us, rss_kb;
        int code;
        while (report >> pid >> code >> cpu_us >> rss_kb)
            costs.push_back({code, static_cast<double>(cpu_us) / 1000.0, static_cast<double>(rss_kb) / 1024.0});
        if (costs.size() >= expected) break;
        usleep(10000);
    }
    return costs;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct Round {
    int callers = 0;
    int completed = 0;
    int doors_reported = 0;
    int doors_exit_0 = 0;
    double wall_s = 0;
    std::vector<double> key_to_last_ms;
    std::vector<double> cpu_ms;
    std::vector<double> peak_rss_mb;
};

bool PlayRound(int count, int sized_for, Round& round) {
    char folder[] = "/tmp/mireway-door-load-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    const std::string report = std::string(folder) + "/report", log = std::string(folder) + "/socat.log";
    const uint16_t port = FreePort();
    const pid_t service = StartService(port, sized_for, report, log);
    if (!WaitListening(port)) {
        fprintf(stderr, "mireway_door_bench: socat never listened on port %u\n", port);
        StopService(service);
        return false;
    }
    const uint64_t start_ns = NowNs();
    const std::vector<LoadCaller> callers = Call(port, count);
    round.wall_s = static_cast<double>(NowNs() - start_ns) / 1e9;
    round.callers = count;
    for (const LoadCaller& caller : callers) {
        if (!caller.closing_line || !caller.closed) continue;
        ++round.completed;
        round.key_to_last_ms.push_back(static_cast<double>(caller.last_byte_ns - caller.key_ns) / 1e6);
    }
    for (const DoorCost& cost : ReadReport(report, static_cast<size_t>(count))) {
        ++round.doors_reported;
        round.doors_exit_0 += cost.exit_code == 0;
        round.cpu_ms.push_back(cost.cpu_ms);
        round.peak_rss_mb.push_back(cost.peak_rss_mb);
    }
    StopService(service);
    std::ifstream socat_log(log);
    std::string line;
    for (int shown = 0; shown < 5 && std::getline(socat_log, line); ++shown)
        fprintf(stderr, "socat: %s\n", line.c_str());
    unlink(report.c_str());
    unlink(log.c_str());
    rmdir(folder);
    return true;
}

void PrintRound(const char* label, const Round& r, double alone_ms) {
    const double median = Median(r.key_to_last_ms), max = Max(r.key_to_last_ms);
    printf("%-10s %5d/%-5d %8.1fms %8.1fms %+6.2f%% %5d/%-5d %6.1fms %6.1fms %6.2fMB %6.2fMB %7.1fs\n", label,
           r.completed, r.callers, median, max, alone_ms > 0 ? (max - alone_ms) / alone_ms * 100.0 : 0.0,
           r.doors_exit_0, r.doors_reported, Median(r.cpu_ms), Max(r.cpu_ms), Median(r.peak_rss_mb), Max(r.peak_rss_mb),
           r.wall_s);
}

}  // namespace

int RunDoorLoad(int callers) {
    signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();
    Round alone, load;
    if (!PlayRound(1, callers, alone) || !PlayRound(callers, callers, load)) return 1;
    printf("socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr,fork,backlog=%d,max-children=%d\n", std::max(512, callers),
           callers);
    printf("  EXEC:\"mireway_door_rusage REPORT mireway-door --stdio --telnet --key-timeout 60\"\n");
    printf("%-10s %11s %10s %10s %7s %11s %8s %8s %8s %8s %8s\n", "callers", "completed", "key->end", "max", "excess",
           "exit 0", "cpu", "max", "peak RSS", "max", "wall");
    const double alone_ms = Median(alone.key_to_last_ms);
    PrintRound("alone", alone, alone_ms);
    PrintRound(std::to_string(callers).c_str(), load, alone_ms);
    printf("key->end: median over the callers served; excess: the slowest beyond the caller alone;\n");
    printf("cpu and peak RSS: a door's own (wait4's resource use), median and max\n");
    return 0;
}

}  // namespace bench
