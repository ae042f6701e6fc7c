// The player's and the door's peak resident memory under heavy input: the
// quiet run and each row of tests/support/show_phases.h (a 10 MB paste at
// the panel, 1 MB/s of typing, answers of a megabyte, answers repeated,
// cursor reports in the form of a key), each played as the tests play it,
// all side by side, with the show's timeline beside the figure.
//
// The peak is the kernel's high-water mark of the program's own image
// (VmHWM, since its exec), read from /proc until the program ends.
//
// Not a test: the figures depend on the machine, and are printed, never
// judged by a pass or a fail.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "door_session.h"
#include "pty_session.h"
#include "show_phases.h"

namespace {

using farterm::Heavy;

struct Figures {
    farterm::Phases phases;
    long peak_kb = 0;
    int exit_code = -1;
};

// Samples the peak every few milliseconds while `play` runs; the last
// reading before the end is the whole run's peak.
template <typename Play>
void Measure(pid_t& pid, Figures& figures, Play play) {
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            const pid_t now = pid;
            if (now > 0) {
                const long kb = farterm::PeakResidentKb(now);
                if (kb > figures.peak_kb) figures.peak_kb = kb;
            }
            usleep(2000);
        }
    });
    play();
    done.store(true);
    sampler.join();
}

Figures PlayPlayer(Heavy heavy) {
    Figures figures;
    pty::Session session;
    pty::Options options;
    options.found_text = farterm::kFoundPrompt;
    options.faults = farterm::FaultsOf(heavy);
    Measure(session.pid, figures, [&] {
        const uint64_t start_ns = farterm::NowNs();
        pty::Start(session, options);
        figures.phases = farterm::PlayPhases(session, start_ns, heavy,
                                             [&](int timeout_ms) { return pty::WaitForEnd(session, timeout_ms); });
    });
    pty::WaitForExit(session, 40000);
    figures.exit_code = pty::ExitCode(session);
    return figures;
}

Figures PlayDoor(Heavy heavy) {
    Figures figures;
    doortest::Session session;
    doortest::Options options;
    options.found_text = farterm::kFoundPrompt;
    options.faults = farterm::FaultsOf(heavy);
    Measure(session.pid, figures, [&] {
        const uint64_t start_ns = farterm::NowNs();
        doortest::Start(session, options);
        figures.phases = farterm::PlayPhases(session, start_ns, heavy, [&](int timeout_ms) {
            // The end is seen here by the peak's last reading: waited for
            // by /proc, so the sampler still finds the door until it goes.
            return farterm::WaitUntil(timeout_ms, 2000, [&] { return farterm::PeakResidentKb(session.pid) == 0; });
        });
    });
    doortest::WaitForExit(session, 40000);
    figures.exit_code = doortest::ExitCode(session);
    return figures;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<farterm::HeavyRow> rows = {{"quiet", Heavy::kQuiet}};
    for (const farterm::HeavyRow& row : farterm::kHeavyRows) rows.push_back(row);
    std::vector<Figures> player(rows.size());
    std::vector<Figures> door(rows.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < rows.size(); ++i) {
        threads.emplace_back([&, i] { player[i] = PlayPlayer(rows[i].heavy); });
        threads.emplace_back([&, i] { door[i] = PlayDoor(rows[i].heavy); });
    }
    for (std::thread& t : threads) t.join();

    printf("== peak resident memory (VmHWM) under heavy input, side by side; goal: within 1 MB of the quiet run\n");
    for (int host = 0; host < 2; ++host) {
        const std::vector<Figures>& figures = host == 0 ? player : door;
        printf("%s\n  %-26s %9s %9s %5s  %s\n", host == 0 ? "player (pseudo-terminal)" : "door (loopback TCP)", "row",
               "peak kB", "vs quiet", "exit", "timeline");
        for (size_t i = 0; i < rows.size(); ++i)
            printf("  %-26s %9ld %+9ld %5d  %s\n", rows[i].name, figures[i].peak_kb,
                   figures[i].peak_kb - figures[0].peak_kb, figures[i].exit_code,
                   farterm::Describe(figures[i].phases).c_str());
    }
    return 0;
}
