// The heavy-input rows and the show's timeline read off the far terminal's
// screen.
#include "show_phases.h"

#include <stdio.h>

#include <fstream>

namespace farterm {

// Plays the show on a terminal, times when each expected text reaches the screen, and compares two
// such runs. A row's load enters either through the reply faults its terminal is given or through
// the input sent as its key. The play fills a Phases record in show order and stops at the first
// phase that does not come, so later times stay 0; the comparison therefore looks at `missing`
// before any time.
const HeavyRow kHeavyRows[6] = {
    {"Paste10MB", Heavy::kPaste},
    {"Typing1MBPerSecondFor20s", Heavy::kTyping},
    {"Replies1MBEach", Heavy::kLongReplies},
    {"EveryReplyTwice", Heavy::kRepliesTwice},
    {"EveryReplyTenTimes", Heavy::kRepliesTenTimes},
    {"CursorReportsTwiceAsAltF3", Heavy::kReportsAsAltF3},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in HeavyRow's namespace.
void PrintTo(const HeavyRow& row, std::ostream* out) { *out << row.name; }

ReplyFaults FaultsOf(Heavy heavy) {
    ReplyFaults faults;
    switch (heavy) {
        case Heavy::kLongReplies: faults.junk_before_each_answer_bytes = size_t{1} << 20; break;
        case Heavy::kRepliesTwice: faults.copies_of_each_answer = 2; break;
        case Heavy::kRepliesTenTimes: faults.copies_of_each_answer = 10; break;
        case Heavy::kReportsAsAltF3: faults.rewrite_reply = CursorReportTwiceAsModifiedF3; break;
        // These leave the answers at their defaults; the load of the two input rows comes from
        // PressKey.
        case Heavy::kQuiet:
        case Heavy::kPaste:
        case Heavy::kTyping: break;
    }
    return faults;
}

namespace {

// Generous: replies of a megabyte each took the show to 49 s before the
// reading was bounded.
constexpr int kPhaseTimeoutMs = 40000;

// `from_ns` must not lie ahead of the clock: the unsigned difference would wrap to a huge time.
uint64_t SinceUs(uint64_t from_ns) { return (NowNs() - from_ns) / 1000; }

double Ms(uint64_t us) { return static_cast<double>(us) / 1000.0; }

// The reply rows get the same plain key as the quiet run, so only their answers differ from it.
void PressKey(Terminal& terminal, Heavy heavy) {
    if (heavy == Heavy::kPaste)
        Paste(terminal, size_t{10} << 20);
    else if (heavy == Heavy::kTyping)
        TypeAtRate(terminal, 1u << 20, 20000);
    else
        Send(terminal, "x");
}

// Waits for `text` at `row`, `column` and notes when it came, or that it
// did not.
bool Reached(Terminal& terminal, int row, int column, const char* text, uint64_t from_ns, uint64_t& at_us,
             Phases& phases, const char* phase) {
    // The timeout holds for each phase anew, not for the whole show. On failure `at_us` keeps its
    // 0.
    if (!WaitForText(terminal, row, column, text, kPhaseTimeoutMs)) {
        phases.missing = phase;
        return false;
    }
    at_us = SinceUs(from_ns);
    return true;
}

}  // namespace

Phases PlayPhases(Terminal& terminal, uint64_t start_ns, Heavy heavy, const std::function<bool(int)>& ended) {
    Phases phases;
    // The || stops at the first phase that fails, so `missing` is not overwritten by a later one.
    if (!Reached(terminal, 11, 33, "code by korvath", start_ns, phases.credit_us, phases, "credit") ||
        !Reached(terminal, 20, 2, "`--------//", start_ns, phases.panel_us, phases, "panel"))
        return phases;
    // The panel's last output must be in before the size below is taken, or it would count as
    // output beyond it and clear `panel_waited`.
    WaitForQuiet(terminal, 150, 3000);
    // A panel that ends with no key (a reply taken for one) starts its fade
    // within the second.
    phases.panel_waited =
        !WaitForOutputBeyond(terminal, OutputSize(terminal), 1000) && RowText(terminal, 20, 2, 12) == "`--------//";
    // Taken before the input goes out, so whatever time PressKey spends sending counts in every
    // phase from the key.
    const uint64_t key_ns = NowNs();
    PressKey(terminal, heavy);
    // The name and the number appear at the same place, so they have to be awaited in the order
    // shown.
    if (!Reached(terminal, 11, 33, "mireway", key_ns, phases.name_us, phases, "name") ||
        !Reached(terminal, 11, 33, "o105 550100", key_ns, phases.number_us, phases, "number") ||
        !Reached(terminal, 1, 1, "mireway - 0105 550100", key_ns, phases.closing_us, phases, "closing line"))
        return phases;
    if (!ended(kPhaseTimeoutMs)) {
        phases.missing = "exit";
        return phases;
    }
    phases.exit_us = SinceUs(key_ns);
    return phases;
}

uint64_t PhaseAllowanceUs() {
#ifdef MIREWAY_SANITIZED
    return kFrameUs + kRealTimeSlackUs + 1000000;
#else
    return kFrameUs + kRealTimeSlackUs;
#endif
}

// A missing phase returns at once, since its time of 0 would otherwise be compared as if measured.
std::string TimelineAgainstQuiet(const Phases& quiet, const Phases& row) {
    if (!quiet.missing.empty()) return "the quiet run: no " + quiet.missing;
    if (!row.missing.empty()) return "no " + row.missing;
    const struct {
        const char* name;
        uint64_t quiet_us, row_us;
    } phases[] = {
        {"credit from the start", quiet.credit_us, row.credit_us},
        {"panel from the start", quiet.panel_us, row.panel_us},
        {"name from the key", quiet.name_us, row.name_us},
        {"number from the key", quiet.number_us, row.number_us},
        {"closing line from the key", quiet.closing_us, row.closing_us},
        {"end from the key", quiet.exit_us, row.exit_us},
    };
    std::string differences;
    if (!quiet.panel_waited) differences += "the quiet run's panel ended with no key\n";
    if (!row.panel_waited) differences += "the panel ended with no key\n";
    for (const auto& phase : phases) {
        // Being early counts like being late, and the larger comes first because the values are
        // unsigned. With the plain allowance of 264269 us, 900000 against 1160000 passes (260000
        // apart) and against 1170000 is reported.
        const uint64_t apart =
            phase.row_us > phase.quiet_us ? phase.row_us - phase.quiet_us : phase.quiet_us - phase.row_us;
        if (apart <= PhaseAllowanceUs()) continue;
        char line[160];
        snprintf(line, sizeof line, "%s: %.1f ms, quiet %.1f ms\n", phase.name, Ms(phase.row_us), Ms(phase.quiet_us));
        differences += line;
    }
    return differences;
}

std::string Describe(const Phases& p) {
    char line[200];
    // The joined " (no ...)" string is a temporary that lives until this call ends, long enough
    // for its c_str().
    snprintf(line, sizeof line, "credit %.1f panel %.1f | key to name %.1f number %.1f closing %.1f end %.1f ms%s",
             Ms(p.credit_us), Ms(p.panel_us), Ms(p.name_us), Ms(p.number_us), Ms(p.closing_us), Ms(p.exit_us),
             p.missing.empty() ? "" : (" (no " + p.missing + ")").c_str());
    return line;
}

}  // namespace farterm

namespace farterm {

void PrintTimelines(const Phases& quiet, const Phases& row) {
    printf("quiet %s\nrow   %s\n", Describe(quiet).c_str(), Describe(row).c_str());
}

long PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // From "VmHWM:   5120 kB", substr(6) drops the label and stol skips the blanks and stops at
    // the unit, giving 5120. If the file cannot be opened, the loop does not run and 0 is
    // returned.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace farterm
