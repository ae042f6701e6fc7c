// What a host of the emulated PC provides: a clock, the passing of time, and
// the arrival of keys and Ctrl-Break. The virtual host (the tests) runs
// on virtual time; the terminal host on the monotonic clock and a real tty.
// A build links exactly one host, as it links exactly one platform.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace emu {

enum class WaitKind : uint8_t { kRetrace, kMilliseconds, kKey };

// Microseconds since the machine was powered on.
uint64_t HostNowUs();

// Lets time pass until `time_us`. Keys and Ctrl-Breaks that arrive meanwhile
// reach the machine (DeliverKeystroke, RaiseCtrlBreak) before it returns.
void HostWaitUntilUs(uint64_t time_us, WaitKind kind);

// Blocks until the keyboard buffer holds a keystroke (a Ctrl-Break puts one).
void HostWaitForKeystroke();

// Hands anything that has arrived by now to the machine, without waiting.
void HostPollInput();

// Input typed ahead is being thrown away: drop what the host still holds.
void HostDiscardTypeAhead();

// The screen model changed and must be visible when the console call returns.
void HostPresent();

void HostWriteStandardOutput(const char* bytes, size_t length);

[[noreturn]] void HostExit(uint8_t exit_code);

}  // namespace emu
