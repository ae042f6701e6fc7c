#include "session_shapes.h"

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "far_terminal.h"

namespace pty {

bool RefuseInputInjection() {
    // The request number is an int in the kernel's ioctl, so only the low
    // 32 bits of the second argument are compared (x86-64 is little-endian).
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

namespace {

// In the leader's process group, as a job-control shell's own process
// is: SIGTTOU ignored, so that it may set the foreground from the
// background.
[[noreturn]] void MoveForegroundOnCommands(int slave, int commands, pid_t player) {
    signal(SIGTTOU, SIG_IGN);
    char command;
    while (read(commands, &command, 1) == 1) tcsetpgrp(slave, command == 'b' ? getpgrp() : player);
    _exit(0);
}

}  // namespace

void LeadSession(int slave, int commands, int report, void (*run_player)(void*), void* context) {
    // A controlling process that outlives a hang-up, as a shell waiting for
    // its job does.
    signal(SIGHUP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    const pid_t player = fork();
    if (player == 0) {
        close(commands);
        close(report);
        setpgid(0, 0);
        // In the foreground before exec, or the player would stop at once.
        tcsetpgrp(slave, getpgrp());
        run_player(context);
        _exit(127);
    }
    setpgid(player, player);
    farterm::WriteFully(report, reinterpret_cast<const char*>(&player), sizeof player);
    close(report);
    const pid_t helper = fork();
    if (helper == 0) MoveForegroundOnCommands(slave, commands, player);
    close(commands);
    int status = 0;
    while (waitpid(player, &status, 0) < 0 && errno == EINTR) {
    }
    kill(helper, SIGKILL);
    waitpid(helper, nullptr, 0);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // The player's death, passed on as the leader's own, without a core.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const int signal_number = WTERMSIG(status);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    kill(getpid(), signal_number);
    _exit(128 + signal_number);
}

namespace {

// The fields of /proc/PID/stat after the command's closing parenthesis:
// the state is the first, utime and stime the 12th and 13th.
bool ReadStat(pid_t pid, char& state, long& user_ticks, long& system_ticks) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* stat = fopen(path, "r");
    if (stat == nullptr) return false;
    char line[1024];
    const bool read = fgets(line, sizeof line, stat) != nullptr;
    fclose(stat);
    const char* after = read ? strrchr(line, ')') : nullptr;
    return after != nullptr && sscanf(after + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &state,
                                      &user_ticks, &system_ticks) == 3;
}

}  // namespace

int64_t CpuTimeMs(pid_t pid) {
    char state = 0;
    long user_ticks = 0;
    long system_ticks = 0;
    if (!ReadStat(pid, state, user_ticks, system_ticks)) return -1;
    return (static_cast<int64_t>(user_ticks) + system_ticks) * 1000 / sysconf(_SC_CLK_TCK);
}

char ProcessState(pid_t pid) {
    char state = 0;
    long user_ticks = 0;
    long system_ticks = 0;
    return ReadStat(pid, state, user_ticks, system_ticks) ? state : '\0';
}

}  // namespace pty
