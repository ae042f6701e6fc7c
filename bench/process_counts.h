// What one played show cost its process beyond its own figures, counted from
// outside the player's code: its reads of the clock (clock_gettime, which
// the bench defines over the C library's own, so the player's steady_clock
// reads pass through it) and its system calls (every entry into the kernel,
// by number, through a seccomp filter that hands each one to a counter in
// the bench before letting it go on: no ptrace, and nothing of the player
// changed).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <thread>

namespace bench {

// x86-64's system call numbers stay below this.
constexpr int kSystemCallNumbers = 512;

struct ProcessCounts {
    uint64_t clock_reads;
    uint64_t clock_reads_in_frames;  // while the flag CountFromHere was given is set
    uint64_t system_calls;
    uint64_t by_number[kSystemCallNumbers];
};

// Shared with the child, counted into as it runs; `count_system_calls`: the
// child's system calls too, at a few microseconds each.
struct ProcessCounter {
    ProcessCounts* counts = nullptr;  // a shared mapping
    bool count_system_calls = false;
    int hand_over[2] = {-1, -1};  // the child's listener comes to the bench through it
    int listener = -1;
    std::thread supervisor;
};

// Before the fork.
void PrepareCounting(ProcessCounter& counter, bool count_system_calls);
// In the child, just before the player starts: from here on its clock reads
// and, where asked, its system calls count; the clock reads made while
// `in_frames` is set count apart too. Exits the child with 126 where the
// kernel refuses the filter.
void CountFromHere(ProcessCounter& counter, const bool* in_frames);
// In the bench after the fork: takes the child's listener and answers it.
void StartCounting(ProcessCounter& counter);
// Once the child has ended: what it cost.
ProcessCounts FinishCounting(ProcessCounter& counter);

// "read", "ppoll" and the like, or null for a number not named here.
const char* SystemCallName(int number);

}  // namespace bench
