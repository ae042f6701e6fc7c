// Runs build/mireway-export a few times into a scratch folder and prints
// what it cost: CPU and wall time per export, and each file's size against
// the size it should stay under.
//
// Not a test: the figures depend on the machine, and are printed, never
// judged by a pass or a fail.
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each run forks a child that execs the exporter; wait4 yields its CPU time and the monotonic
// clock its wall time. main collects the runs as Cost values, sorts them by CPU time and prints
// the middle one, then looks up the size of each expected file and removes the scratch folder.
// Every run writes to the same out folder, so the sizes are those found after the last run. A
// failed run ends the program with 1 before any figure is printed.
constexpr int kRuns = 5;

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double MonotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Cost {
    double cpu_s;
    double wall_s;
};

// False if the fork or the wait fails, if a signal ended the exporter, or if its exit code is not
// 0, which takes in the 127 of a failed exec.
bool ExportOnce(const char* exporter, const std::string& directory, Cost& cost) {
    const double start = MonotonicSeconds();
    const pid_t child = fork();
    if (child == 0) {
        execl(exporter, exporter, directory.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The fork is checked first because wait4 with -1 would wait for any child. The usage is this
    // child's own, not a sum over the runs so far.
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return false;
    cost = {Seconds(usage.ru_utime) + Seconds(usage.ru_stime), MonotonicSeconds() - start};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* exporter = argc > 1 ? argv[1] : MIREWAY_EXPORTER;
    char scratch[] = "/tmp/mireway-export-bench-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return 1;
    const std::string directory = std::string(scratch) + "/out";

    std::vector<Cost> costs;
    for (int run = 0; run < kRuns; ++run) {
        Cost cost;
        if (!ExportOnce(exporter, directory, cost)) {
            fprintf(stderr, "export_files: %s failed\n", exporter);
            return 1;
        }
        costs.push_back(cost);
    }
    // With five runs, kRuns / 2 is 2, the third of the sorted five. The wall time printed belongs
    // to that same run, so it is not a median of the wall times.
    std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.cpu_s < b.cpu_s; });
    printf("export, %d runs: CPU %.3f s (median; fastest %.3f, slowest %.3f; goal under 2 s), wall %.3f s\n", kRuns,
           costs[kRuns / 2].cpu_s, costs.front().cpu_s, costs.back().cpu_s, costs[kRuns / 2].wall_s);

    struct Goal {
        const char* name;
        long limit_bytes;  // 0: none set
    };
    const Goal files[] = {{"credit.ans", 0},      {"panel.ans", 0},   {"name.ans", 0},      {"number.ans", 0},
                          {"closing.ans", 0},     {"credit.png", 0},  {"panel.png", 0},     {"name.png", 0},
                          {"number.png", 0},      {"closing.png", 0}, {"show.gif", 300000}, {"show.cast", 100000},
                          {"index.html", 1000000}};
    for (const Goal& file : files) {
        struct stat status;
        if (stat((directory + "/" + file.name).c_str(), &status) != 0) {
            printf("  %-12s missing\n", file.name);
            continue;
        }
        // The limit itself does not pass: a show.gif of exactly 300000 bytes is MISSED.
        if (file.limit_bytes > 0)
            printf("  %-12s %8ld bytes (goal under %ld: %s)\n", file.name, long(status.st_size), file.limit_bytes,
                   status.st_size < file.limit_bytes ? "met" : "MISSED");
        else
            printf("  %-12s %8ld bytes\n", file.name, long(status.st_size));
    }
    const std::string cleanup = "rm -rf '" + std::string(scratch) + "'";
    // The exit code tells only whether the removal worked; a missing file or a missed goal does
    // not change it.
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
