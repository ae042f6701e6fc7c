// The terminal host's own state and the steps its Host* functions share:
// drawing a frame onto the line and keeping the line going while the show
// waits (frame_output.cpp), handing the terminal back and taking it again
// (hand_back.cpp). Only the host's own files include it.
#pragma once

#include <poll.h>
#include <stdint.h>

#include <string>

#include "console/emulated/ansi/plain_text.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/hosts/player/startup_queries.h"
#include "console/emulated/hosts/player/tty.h"
#include "console/emulated/line/output_flow.h"
#include "console/emulated/posix/clock.h"
#include "console/emulated/posix/show_stats.h"

namespace terminal {

struct Host {
    // The device, and the output on its way to it.
    Tty tty;
    line::OutputFlow flow;
    bool restored = false;
    posix::Instant break_write_deadline = posix::kNoDeadline;

    // What the terminal sends and what it answered.
    TerminalInput input;
    posix::Instant queries_sent{};
    bool startup_round_trip_taken = false;
    bool break_taken = false;

    // What it is shown: the view of the machine, the frame being built and
    // the DAC's write count of entry 1 when the screen as found was taken
    // over (every darkening step writes that entry once).
    View view;
    std::string frame;
    bool frame_due = false;  // the machine changed while the line was busy
    uint32_t entry1_writes_at_start = 0;
    // Once the screen is the show's, a terminal that reported its palette
    // is drawn in its palette entries, set from the DAC; what stays on the
    // screen is drawn in `direct_mode` before the palette goes back.
    bool palette_drive = false;
    ColourMode direct_mode = ColourMode::kTrueColour;
    // A terminal that takes no escape sequences: it is asked nothing, and
    // shown each scene's text as lines once the scene stands, at the waits.
    bool dumb = false;
    plain::PlainView plain_view{};

    // The clock and the figures.
    posix::Instant epoch{};
    posix::StatsRecorder figures{};

    // The run time's view of the command line.
    std::string command_tail;
    std::string program_path;
};

extern Host g_host;

uint64_t NowUs();
bool OutputFailed();
void TakeResize();
void TakeWriteResult(int error);
void TakeFatalSignal();
// A stop from outside: the terminal given back as found, then taken again
// and redrawn on continuing; a continue after any stop: redrawn.
void TakeJobControl();
void TakeBreakSignal();
void GiveUpOnSilence();
// The line's flow started once the start-up queries are answered (or not).
void StartFrameFlow();
// When a frame held for a status answer goes anyway (the answer overdue
// or lost); posix::kNoDeadline while no frame is held or no answer is owed.
posix::Instant StatusLostAt();
bool ReadyForNextFrame(posix::Instant now);
void Present();
// What the line waits for now: writable while output is queued, readable
// while a reply is owed (`replies_read`: and the caller does not read the
// input itself).
short LineEvents(bool replies_read);
// Takes what `revents` tells: output pushed, replies read, a due frame drawn.
void KeepLineGoing(short revents);
void SleepUntil(posix::Instant deadline);
void RestoreTerminal();
// Keys wait in the input queue with no answer owed ahead of them, and
// once read they could not be given back: the terminal had better be asked
// nothing more, so that nothing is read past them.
bool TypeAheadWouldBeLost();

}  // namespace terminal
