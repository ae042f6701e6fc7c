// The real player on a pseudo-terminal whose master side is the far
// terminal (tests/support): keys, signals, sizes and job control go in;
// cells, colours and the cursor come out.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "far_terminal.h"

namespace pty {

struct Options {
    uint16_t columns = 80;
    uint16_t rows = 25;
    std::vector<std::string> arguments;
    // The environment is exactly this, so no setting of the machine's own
    // terminal leaks in.
    std::vector<std::string> environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
    // Answers OSC 4 and OSC 10 queries with a theme's palette
    // (farterm::kThemedPalette) and takes OSC 4 changes.
    bool answer_palette = false;
    // With `answer_palette`, the palette faults of real terminals: every set
    // ignored, a whole OSC 4 of more pairs than this ignored, or only each
    // OSC 4's first pair taken.
    bool ignores_palette_sets = false;
    int max_pairs_per_set = 0;
    bool takes_first_pair_only = false;
    // Answers OSC 11 queries with this default background ("rgb:" in four
    // hex digits) and takes OSC 11 sets; null: no background is reported.
    const char* default_background = nullptr;
    std::string stdout_path;  // empty: /dev/null
    // Standard input, output and error are the terminal itself, the open
    // file description the test holds as `slave`, as a shell's are: what
    // the player does to its flags, the shell meets.
    bool stdio_is_terminal = false;
    // Reports synchronized output (mode 2026) as known.
    bool synchronized_output = false;
    // The terminal reads nothing from the start (until reading_paused is
    // cleared), its line filled by a program before the player.
    bool line_full_at_start = false;
    // Starts the player with SIGHUP ignored, as nohup does.
    bool ignore_hangup = false;
    // Starts the player with SIGQUIT ignored, as a shell without job control
    // starts a command with &.
    bool ignore_quit = false;
    // Text already on the screen before the player starts.
    std::string found_text;
    // The terminal's answers to queries are held back until ReleaseReplies,
    // as a slow link delays them; or, above 0, for this long from the start.
    bool hold_replies = false;
    int hold_replies_ms = 0;
    // The terminal reads the player's output at this many bytes a second,
    // as at the end of a modem or a congested line; 0: as fast as it comes.
    uint32_t read_bytes_per_second = 0;
    // Typed before the player starts, as while a build runs.
    std::string typed_before_start;
    // A stand-in for a job-control shell in the player's session, which
    // takes the terminal's foreground from the player and gives it back
    // (MoveToBackground, MoveToForeground); with `start_in_background` it
    // holds the foreground from before the player starts, as `mireway &`.
    bool job_control_shell = false;
    bool start_in_background = false;
    // The pty's child stays alive as the session's leader, as a login shell
    // does, and runs the player in a process group of its own: a group with
    // a parent in the session is not orphaned, so a read from outside the
    // foreground raises SIGTTIN (an orphaned group's fails with EIO). The
    // leader's own group is the other one MoveToBackground hands the
    // foreground to. Not with `job_control_shell`.
    bool own_process_group = false;
    // Starts the player with SIGHUP blocked: a hang-up shows first as
    // failed writes, though the signal is taken.
    bool block_hangup = false;
    // A seccomp filter refuses ioctl(TIOCSTI) with EPERM, as a sandbox may
    // while the kernel's setting allows it.
    bool refuse_input_injection = false;
    // The player's stack limited to this many bytes (RLIMIT_STACK), as by
    // `ulimit -s`; 0: as the test runs with.
    size_t stack_limit_bytes = 0;
    // Run by /bin/sh -c instead of the player, in the player's place.
    std::string shell_command;
    // How the answers go wrong beyond being held: lost, late, ended by a
    // lone ESC or rewritten.
    farterm::ReplyFaults faults;
};

struct Session : farterm::Terminal {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    // With `own_process_group`, the player itself (`pid` is its session
    // leader, whose exit tells the player's); signals go to it.
    pid_t player_pid = -1;
    termios settings_before{};
    bool exited = false;
    int status = 0;
    int shell_commands = -1;  // to the job-control shell stand-in

    ~Session();
};

// The player is started with the pty as its controlling terminal and
// standard input from /dev/null.
void Start(Session& session, const Options& options);
// Waits for the player to end (at most `timeout_ms`), then stops the pump.
// False if it did not end in time (it is then killed, unless not
// `kill_if_late`).
bool WaitForExit(Session& session, int timeout_ms, bool kill_if_late = true);
// Waits for the player to end (at most `timeout_ms`) and leaves the
// terminal reading: what the player left in the line is still to come.
bool WaitForEnd(Session& session, int timeout_ms);
void Stop(Session& session);
// Waits for the player to be stopped (job control); false after `timeout_ms`.
bool WaitForStop(Session& session, int timeout_ms);

// The shell stand-in takes the terminal's foreground (as a shell does when
// its job stops) or gives it to the player (as `fg` does before it
// continues the job); each returns once the terminal tells so.
void MoveToBackground(Session& session);
void MoveToForeground(Session& session);
// The terminal changes size, as a window does; the kernel tells the player.
void Resize(Session& session, uint16_t columns, uint16_t rows);
void SendSignal(Session& session, int signal_number);
// The terminal goes away, as a closed window or a dropped line: the pump
// stops and the master side is closed.
void HangUp(Session& session);

// `bytes` of `byte` written to the terminal from outside, or as many as the
// line takes, as a program that wrote to a terminal that had stopped
// reading leaves it; through a description of its own, so that no flag of
// the player's changes. Returns the bytes written.
size_t FillLine(Session& session, size_t bytes = SIZE_MAX, char byte = '.');
// What the terminal's side of a pseudo-terminal holds read from the line
// ahead of its reader (its line discipline's buffer, 4 KB on Linux): the
// kernel's flushes of output never reach it. Measured on a pair of its own.
size_t LineReadBufferBytes();
// Whether a write to the line would take a byte now.
bool LineTakesMore(Session& session);
// Bytes in that buffer now, at the terminal's side.
size_t LineReadBufferHeld(Session& session);

// After the player ended: the terminal's settings now, and every byte left
// unread in its input queue.
termios SettingsNow(Session& session);
std::string UnreadInput(Session& session);

int ExitCode(const Session& session);    // -1 unless it exited normally
int TermSignal(const Session& session);  // the signal it died of, or 0
// What the terminal answers for palette slot 0-15, or 16 for the default
// foreground, when `answer_palette` is set: "rgb:..." as sent.
std::string PaletteAnswer(int slot);

}  // namespace pty
