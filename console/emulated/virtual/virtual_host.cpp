/*
 * Runs the emulated machine on a clock that moves only when something waits: each wait jumps
 * straight to its end, handing over the scheduled keys and breaks that fall due on the way.
 * Prepare merges those into one timeline and powers the machine on, then Call runs a body against
 * it. The emu functions at the end are the host's side, all working on the one g_state. An exit,
 * or a key wait with nothing left to come, jumps back into Call.
 */
#include "console/emulated/virtual/virtual_host.h"

#include <setjmp.h>
#include <stdlib.h>

#include <algorithm>

#include "console/emulated/machine/machine.h"
#include "console/emulated/machine/runtime_state.h"
#include "presentation/presentation.h"

namespace vhost {
namespace {

struct Event {
    uint64_t at_us;
    bool is_break;
    uint16_t keystroke;
};

struct State {
    Options options;
    std::vector<Event> events;  // in time order
    size_t next_event = 0;
    uint64_t now_us = 0;
    Outcome outcome;
    jmp_buf exit_point;
    bool running = false;
};

State g_state;

void Deliver(const Event& event) {
    if (event.is_break)
        emu::RaiseCtrlBreak();
    else
        emu::DeliverKeystroke(event.keystroke);
}

void DeliverUntil(uint64_t time_us) {
    while (g_state.next_event < g_state.events.size() && g_state.events[g_state.next_event].at_us <= time_us) {
        const Event& event = g_state.events[g_state.next_event++];
        // The clock never goes back: with a start of 1000, a key set for 400 is delivered at 1000.
        if (event.at_us > g_state.now_us) g_state.now_us = event.at_us;
        Deliver(event);
    }
}

[[noreturn]] void Leave() {
    g_state.outcome.end_us = g_state.now_us;
    // The jump runs no destructors, so frames between Call and here must hold nothing that needs
    // them.
    longjmp(g_state.exit_point, 1);
}

}  // namespace

void Prepare(const Options& options) {
    g_state.options = options;
    g_state.events.clear();
    for (const ScheduledKey& key : options.keys) g_state.events.push_back({key.at_us, false, key.keystroke});
    for (uint64_t at_us : options.breaks_us) g_state.events.push_back({at_us, true, 0});
    // Keys were added first and the sort is stable, so at equal times a key comes before a break,
    // and keys keep their given order.
    std::stable_sort(g_state.events.begin(), g_state.events.end(),
                     [](const Event& a, const Event& b) { return a.at_us < b.at_us; });
    g_state.next_event = 0;
    g_state.now_us = options.start_us;
    g_state.outcome = Outcome{};

    emu::PowerOn();
    emu::ResetRunTime();
    emu::SetCommandLine(g_state.options.command_tail.data(), g_state.options.command_tail.size(),
                        g_state.options.program_path.c_str());
    emu::g_run_time.failing_write = options.failing_write;
    emu::g_run_time.failing_io_result = options.failing_io_result;
    if (g_state.options.prepare) g_state.options.prepare();
}

BodyOutcome Call(const std::function<void()>& body) {
    BodyOutcome result;
    g_state.running = true;
    if (setjmp(g_state.exit_point) == 0) {
        body();
        g_state.outcome.end_us = g_state.now_us;
    } else {
        // A stalled key wait ends here too, with exit_code untouched; stalled_at_key_wait tells it
        // from a real exit.
        result.ended = true;
    }
    g_state.running = false;
    result.outcome = g_state.outcome;
    return result;
}

Outcome Run(const Options& options) {
    Prepare(options);
    return Call([] { RunBoardAd(); }).outcome;
}

}  // namespace vhost

namespace emu {

using vhost::g_state;

uint64_t HostNowUs() { return g_state.now_us; }

void HostWaitUntilUs(uint64_t time_us, WaitKind kind) {
    if (g_state.options.on_wait) g_state.options.on_wait(kind, g_state.now_us, time_us);
    vhost::DeliverUntil(time_us);
    // Covers what remains after the last event due; a time already past leaves the clock alone.
    if (time_us > g_state.now_us) g_state.now_us = time_us;
}

void HostWaitForKeystroke() {
    if (g_state.options.on_wait) g_state.options.on_wait(WaitKind::kKey, g_state.now_us, g_state.now_us);
    while (KeyboardEmpty()) {
        if (g_state.next_event == g_state.events.size()) {
            g_state.outcome.stalled_at_key_wait = true;
            vhost::Leave();
        }
        // Jumps to the next event and delivers everything due at that moment, then looks at the
        // keyboard again.
        vhost::DeliverUntil(g_state.events[g_state.next_event].at_us);
    }
}

void HostPollInput() { vhost::DeliverUntil(g_state.now_us); }

void HostDiscardTypeAhead() {}

void HostPresent() {
    if (g_state.options.on_present) g_state.options.on_present(g_state.now_us);
}

void HostWriteStandardOutput(const char* bytes, size_t length) {
    g_state.outcome.standard_output.append(bytes, length);
}

void HostExit(uint8_t exit_code) {
    g_state.outcome.exit_code = exit_code;
    if (!g_state.running) abort();  // an operation called outside Run or Call ended the program
    vhost::Leave();
}

}  // namespace emu
