// Runs one door and appends what it cost to a report file: its pid, its exit
// code (128 + the signal if one ended it), its processor time and its peak
// resident set, from wait4's resource use of the door itself. The load
// benchmark runs every door of its service under this: socat's children are
// not the benchmark's to wait for, and /proc sampled misses a short peak.
//
// The peak comes from the kernel's high-water mark, carried across exec:
// it is the larger of this small program's and the door's own.
// Usage: mireway_door_rusage REPORT DOOR [ARGUMENT...]
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_door = 0;

void Forward(int signal_number) { kill(g_door, signal_number); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: mireway_door_rusage REPORT DOOR [ARGUMENT...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    // socat ends its program with SIGTERM when the line closes, which here
    // would lose the door's line of the report: the door is told instead,
    // and waited for.
    g_door = pid;
    struct sigaction forward {};
    forward.sa_handler = Forward;
    const int forwarded[] = {SIGTERM, SIGHUP, SIGINT};
    for (const int signal_number : forwarded) sigaction(signal_number, &forward, nullptr);
    // The connection is the door's: holding it open here would keep the
    // caller's line up after the door has ended.
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return 1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const long cpu_us =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    char line[96];
    const int length = snprintf(line, sizeof line, "%d %d %ld %ld\n", pid, code, cpu_us, usage.ru_maxrss);
    // One short write to a file opened for appending: the lines of doors
    // ending together never mix.
    const int fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || length <= 0) return 1;
    const bool written = write(fd, line, static_cast<size_t>(length)) == length;
    close(fd);
    return written ? code : 1;
}
