// The deterministic host of the emulated PC: virtual time that jumps from wait
// to wait, keys and Ctrl-Breaks scheduled at chosen virtual times, and the
// program's end handed back to the caller instead of ending the process.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "console/emulated/machine/host.h"

namespace vhost {

struct ScheduledKey {
    uint64_t at_us;
    uint16_t keystroke;  // scan code high, character low
};

// A few keystrokes as the BIOS stores them.
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeySpace = 0x3920;
constexpr uint16_t kKeyCtrlC = 0x2E03;
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyCursorUp = 0x4800;

struct Options {
    std::string command_tail;  // as DOS hands it over, without the CR
    std::string program_path = "C:\\MIREWAY.COM";
    uint64_t start_us = 0;
    std::vector<ScheduledKey> keys;
    std::vector<uint64_t> breaks_us;
    uint32_t failing_write = 0;  // console write number, from 1; 0 for none
    uint16_t failing_io_result = 0;
    // Sets up the screen as found, after power-on and before the program starts.
    std::function<void()> prepare;
    // Called as each wait begins, with the machine as it stands then.
    std::function<void(emu::WaitKind kind, uint64_t now_us, uint64_t until_us)> on_wait;
    // Called at each HostPresent, with the machine as the console just left
    // it: what a host that shows the screen would draw.
    std::function<void(uint64_t now_us)> on_present;
};

struct Outcome {
    uint8_t exit_code = 0;
    std::string standard_output;
    uint64_t end_us = 0;
    // The program waited for a key that was never scheduled.
    bool stalled_at_key_wait = false;
};

// Powers the machine on, plays the whole program and returns how it ended.
// The machine stays as the program left it for the caller to inspect.
Outcome Run(const Options& options);

// Powers the machine on and makes the host ready, without running the
// program: for calling single operations directly.
void Prepare(const Options& options);

// Runs `body` on the prepared machine; an EndProgram inside it ends only the
// body. Outcome.exit_code is meaningful when `ended` is true.
struct BodyOutcome {
    bool ended = false;
    Outcome outcome;
};
BodyOutcome Call(const std::function<void()>& body);

}  // namespace vhost
