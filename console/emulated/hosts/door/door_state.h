// The door's state, shared by its start-up and its Host* functions.
#pragma once

#include <stdint.h>
#include <termios.h>

#include <string>

#include "console/emulated/ansi/key_decoder.h"
#include "console/emulated/ansi/plain_text.h"
#include "console/emulated/ansi/render.h"
#include "console/emulated/hosts/door/door.h"
#include "console/emulated/hosts/door/door_options.h"
#include "console/emulated/hosts/door/telnet_filter.h"
#include "console/emulated/line/cursor_reports.h"
#include "console/emulated/line/output_flow.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/posix/clock.h"
#include "console/emulated/posix/show_stats.h"

namespace door {

struct Door {
    DoorOptions options;
    int input_fd = -1;
    int output_fd = -1;
    bool input_socket = false;
    bool telnet_input = false;  // the input can hold telnet commands
    bool plain = false;         // emulation 0: text without escapes

    termios saved_settings{};
    bool raw_mode = false;        // input is a terminal we put in raw mode
    int saved_output_flags = -1;  // restored at the end: O_NONBLOCK was ours
    bool restored = false;

    // Status requests (CSI 5 n) follow the frames at the waits once the
    // caller has answered one.
    line::OutputFlow flow{};
    TelnetFilter telnet{};
    terminal::KeyDecoder decoder{};
    // Which replies are still owed, which decides what a CSI row ; column R is.
    terminal::ReplyExpectations expected{};
    posix::Instant queries_sent{};
    size_t query_bytes = 0;
    posix::Instant last_input{};
    terminal::View view;
    plain::PlainView plain_view;
    std::string frame;

    // What the caller's terminal said of itself at the start.
    bool cursor_reported = false;
    uint16_t cursor_row = 1;
    uint16_t cursor_column = 1;
    bool palette_settable = false;
    // The start-up's queries went unanswered through their wait.
    bool start_unanswered = false;
    // The caller's terminal sends whole lines (its own line mode, as under
    // `ssh -T`): a reply reaches the door only with the caller's Enter, so
    // nothing is asked that the door would still be owed at its end.
    bool line_mode_caller = false;
    bool status_report_read = false;  // in the read being taken
    bool start_status_answered = false;
    // How a cursor report none is owed for is read.
    line::CursorReports cursor_reports{};
    // The caller's palette as last set, by ANSI colour.
    emu::Rgb6 palette_sent[16];
    bool palette_touched = false;

    // A break has come (from the caller or the board): the end's waits are
    // bounded. `ending`: the door is on its way out and takes no more.
    bool break_seen = false;
    bool ending = false;

    posix::Instant epoch{};
    posix::Instant key_wait_start{};
    bool key_wait_started = false;
    posix::StatsRecorder figures{};

    std::string command_tail;
    std::string program_path;
};

extern Door g_door;

// What ends a wait on the connection besides its deadline: nothing, a
// keystroke in the keyboard buffer (the deadline unused), the start-up's
// answers in (the cursor report closes them), or every reply owed in.
enum class LineWait : uint8_t { kDeadline, kKey, kStartAnswers, kOwedReplies };
// Runs the connection (output out, input in) until `deadline` or what
// `wait` waits for, whichever comes first. A hang-up ends the process
// meanwhile.
void ServiceLine(posix::Instant deadline, LineWait wait);
// Takes what has arrived and writes what the line takes, without waiting.
void PollLine();
// Once this much output waits for a caller who is not taking it, the door
// stops reading the connection until the line takes bytes again: nothing a
// caller sends (a flood of negotiation, say) can make the queue grow past it.
constexpr size_t kInputHoldBytes = size_t{64} * 1024;

// A break outside the show's own break window: "^C" where it can still be
// written, the replies owed collected, exit 255, all within a second.
[[noreturn]] void EndOnBreak();
// Reads the connection until the caller has answered every status request
// and the start-up's queries (or `deadline`), so that no reply of its terminal
// reaches the board after the door.
void CollectOwedReplies(posix::Instant deadline);
// The caller hung up: the door ends at once, writing nothing more.
[[noreturn]] void HangUp();
// Puts the caller's tty and descriptors back as found; idempotent.
void RestoreConnection(bool line_gone);

}  // namespace door
