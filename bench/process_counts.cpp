// The clock reads and system calls of the player's process, counted where
// they leave it: at the C library's clock_gettime, and at the kernel's door
// through seccomp's user notification (each system call held until the
// bench's supervisor has counted it and told the kernel to carry it out).
#include "bench/process_counts.h"

#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace bench {
namespace {

using ClockRead = int (*)(clockid_t, timespec*);

// Set only in the child: the parent's own reads (the far terminal's) do
// not count.
ProcessCounts* g_counting = nullptr;
const bool* g_in_frames = nullptr;

ClockRead RealClockRead() {
    static const ClockRead real = reinterpret_cast<ClockRead>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

std::atomic<bool> g_stop{false};

// Holds every system call of the thread that installs it for the listener
// it returns, but the one sendmsg on `hand_over` that gives the listener
// away.
int InstallCountingFilter(int hand_over) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendmsg, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(hand_over), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

// A message of one byte with room for one descriptor: the hand-over's.
struct HandOver {
    char byte = 'l';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    HandOver() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
};

void SendDescriptor(int socket, int fd) {
    HandOver hand_over;
    cmsghdr* header = CMSG_FIRSTHDR(&hand_over.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &fd, sizeof fd);
    if (sendmsg(socket, &hand_over.message, 0) != 1) _exit(126);
}

int ReceiveDescriptor(int socket) {
    HandOver hand_over;
    if (recvmsg(socket, &hand_over.message, 0) != 1) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&hand_over.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// Each call counted, then carried out as the process made it. Ends once
// the child is gone (the listener hangs up) or the bench says so.
void Supervise(int listener, ProcessCounts* counts) {
    seccomp_notif_sizes sizes{};
    if (syscall(__NR_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) return;
    std::vector<char> request(sizes.seccomp_notif > sizeof(seccomp_notif) ? sizes.seccomp_notif
                                                                          : sizeof(seccomp_notif));
    std::vector<char> response(sizes.seccomp_notif_resp > sizeof(seccomp_notif_resp) ? sizes.seccomp_notif_resp
                                                                                     : sizeof(seccomp_notif_resp));
    while (!g_stop.load()) {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        if (ready.revents & (POLLHUP | POLLERR)) return;
        memset(request.data(), 0, request.size());
        auto* call = reinterpret_cast<seccomp_notif*>(request.data());
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) != 0) continue;
        ++counts->system_calls;
        if (call->data.nr >= 0 && call->data.nr < kSystemCallNumbers) ++counts->by_number[call->data.nr];
        memset(response.data(), 0, response.size());
        auto* answer = reinterpret_cast<seccomp_notif_resp*>(response.data());
        answer->id = call->id;
        answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        // ENOENT: the call was given up meanwhile (a signal), to come again.
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
    }
}

}  // namespace

void PrepareCounting(ProcessCounter& counter, bool count_system_calls) {
    RealClockRead();
    void* shared = mmap(nullptr, sizeof(ProcessCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        perror("mmap");
        exit(1);
    }
    counter.counts = static_cast<ProcessCounts*>(shared);
    memset(counter.counts, 0, sizeof(ProcessCounts));
    counter.count_system_calls = count_system_calls;
    if (count_system_calls && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, counter.hand_over) != 0) {
        perror("socketpair");
        exit(1);
    }
}

void CountFromHere(ProcessCounter& counter, const bool* in_frames) {
    g_counting = counter.counts;
    g_in_frames = in_frames;
    if (!counter.count_system_calls) return;
    close(counter.hand_over[0]);
    // Left open: closing it would be a call of the harness's own counted.
    const int listener = InstallCountingFilter(counter.hand_over[1]);
    if (listener < 0) _exit(126);
    SendDescriptor(counter.hand_over[1], listener);
}

void StartCounting(ProcessCounter& counter) {
    if (!counter.count_system_calls) return;
    close(counter.hand_over[1]);
    counter.listener = ReceiveDescriptor(counter.hand_over[0]);
    close(counter.hand_over[0]);
    if (counter.listener < 0) {
        fprintf(stderr, "no seccomp listener from the player: system calls not counted\n");
        return;
    }
    g_stop = false;
    counter.supervisor = std::thread(Supervise, counter.listener, counter.counts);
}

ProcessCounts FinishCounting(ProcessCounter& counter) {
    if (counter.supervisor.joinable()) {
        g_stop = true;
        counter.supervisor.join();
    }
    if (counter.listener >= 0) close(counter.listener);
    counter.listener = -1;
    const ProcessCounts counts = *counter.counts;
    munmap(counter.counts, sizeof(ProcessCounts));
    counter.counts = nullptr;
    return counts;
}

const char* SystemCallName(int number) {
    switch (number) {
        case __NR_read: return "read";
        case __NR_write: return "write";
        case __NR_poll: return "poll";
        case __NR_ppoll: return "ppoll";
        case __NR_ioctl: return "ioctl";
        case __NR_fcntl: return "fcntl";
        case __NR_clock_nanosleep: return "clock_nanosleep";
        case __NR_rt_sigprocmask: return "rt_sigprocmask";
        case __NR_rt_sigaction: return "rt_sigaction";
        case __NR_openat: return "openat";
        case __NR_close: return "close";
        case __NR_newfstatat: return "newfstatat";
        case __NR_mmap: return "mmap";
        case __NR_brk: return "brk";
        case __NR_getpgrp: return "getpgrp";
        case __NR_flock: return "flock";
        default: return nullptr;
    }
}

}  // namespace bench

// Every clock read the player's code makes passes here: its steady_clock's
// (the C++ library calls clock_gettime through the dynamic linker, which
// finds this definition first) and any made directly.
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock, timespec* at) noexcept {
    if (bench::g_counting != nullptr) {
        ++bench::g_counting->clock_reads;
        if (*bench::g_in_frames) ++bench::g_counting->clock_reads_in_frames;
    }
    return bench::RealClockRead()(clock, at);
}
