// The show's timeline as the far terminal sees it, and the rows of heavy
// input that the player's and the door's tests each play beside a quiet
// run: what each row does to the terminal, and how far its timeline may lie
// from the quiet one's.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "far_terminal.h"

namespace farterm {

// One 70.086 Hz frame.
constexpr uint64_t kFrameUs = 14269;
// A loaded machine's scheduling, as the door callers' ends are compared
// with: a quarter of a second.
constexpr uint64_t kRealTimeSlackUs = 250000;
// How far a heavy row's phase may stray from the quiet run's: a frame and
// the slack; under the sanitizers, which make every byte a flood brings
// several times dearer, a second more, so that the rows there look for the
// faults (a panel ended with no key, answers left over, a show held for
// many seconds) rather than time a build that is not the one shipped.
uint64_t PhaseAllowanceUs();

enum class Heavy {
    kQuiet,
    kPaste,            // 10 MB pasted at the panel, the paste its key
    kTyping,           // 1 MB/s typed for 20 s from the panel on
    kLongReplies,      // every answer 1 MB, junk in front of it
    kRepliesTwice,     // every answer sent twice
    kRepliesTenTimes,  // every answer sent ten times
    kReportsAsAltF3,   // every cursor report sent twice as CSI 1;3 R
};

struct HeavyRow {
    const char* name;
    Heavy heavy;
};

// The rows beyond the quiet run, for INSTANTIATE_TEST_SUITE_P, named in
// listings and failures by their names.
extern const HeavyRow kHeavyRows[6];
void PrintTo(const HeavyRow& row, std::ostream* out);

// How the row's terminal answers (the quiet run's and the input rows' as
// they are).
ReplyFaults FaultsOf(Heavy heavy);
// Every row's terminal has this on its screen as found: a prompt, the
// cursor after it at row 1, column 3, where a true cursor report has the
// form of Alt-F3.
constexpr char kFoundPrompt[] = "$ ";

// When each phase reached the screen: the credit and the whole panel from
// the start; the name, the number, the closing line and the program's end
// from the key.
struct Phases {
    uint64_t credit_us = 0;
    uint64_t panel_us = 0;
    uint64_t name_us = 0;
    uint64_t number_us = 0;
    uint64_t closing_us = 0;
    uint64_t exit_us = 0;
    // The panel stood a second with no output and no key, as it must until
    // a key comes.
    bool panel_waited = false;
    std::string missing;  // the first phase that did not come
};

// Plays the show from `start_ns` (when the program was started) to its end
// on `terminal`: the row's key (for the input rows, their input) once the
// panel has stood a second. `ended` waits at most its argument in ms for
// the program to end, true if it did.
Phases PlayPhases(Terminal& terminal, uint64_t start_ns, Heavy heavy, const std::function<bool(int)>& ended);

void PrintTimelines(const Phases& quiet, const Phases& row);

// Plays the quiet run on a thread of its own beside `heavy`'s row, both
// with `play(Played&, Heavy)`, and prints their timelines.
template <typename Played, typename Play>
void PlayBesideQuiet(Played& quiet, Played& row, Heavy heavy, Play play) {
    std::thread quiet_play([&] { play(quiet, Heavy::kQuiet); });
    play(row, heavy);
    quiet_play.join();
    PrintTimelines(quiet.phases, row.phases);
}

// Empty when the quiet run came to its end with its panel waiting, the
// row's panel waited too, and every phase of the row lies within a frame
// and the slack of the quiet run's; else what is wrong, with both times.
std::string TimelineAgainstQuiet(const Phases& quiet, const Phases& row);
std::string Describe(const Phases& phases);

// A program's peak resident memory in kB (VmHWM, its image's own since its
// exec), from /proc; 0 once it is gone.
long PeakResidentKb(pid_t pid);

}  // namespace farterm
