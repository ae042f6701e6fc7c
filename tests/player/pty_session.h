// The real player on a pseudo-terminal, its output read into libvterm, a real
// terminal emulator, which also answers the player's queries as a terminal
// would. Keys and signals go in; cells, colours and the cursor come out.
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pty {

struct Options {
    uint16_t columns = 80;
    uint16_t rows = 25;
    std::vector<std::string> arguments;
    // The environment is exactly this, so no setting of the machine's own
    // terminal leaks in.
    std::vector<std::string> environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
    // Answers OSC 4 and OSC 10 queries as a terminal with this palette would
    // (libvterm itself does not answer them), and takes OSC 4 changes of
    // entries 0-15 into libvterm's palette.
    bool answer_palette = false;
    std::string stdout_path;  // empty: /dev/null
    // Starts the player with SIGHUP ignored, as nohup does.
    bool ignore_hangup = false;
    // Text already on the screen before the player starts.
    std::string found_text;
    // The terminal's answers to queries are held back until ReleaseReplies,
    // as a slow link delays them.
    bool hold_replies = false;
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
    // Status answers (CSI 0 n) lost on the way: the n-th (from 1, the
    // start-up batch's first), every second one, or all of them (st
    // answers none).
    int lose_status_answer = 0;
    bool lose_every_other_status_answer = false;
    bool never_answer_status = false;
    // Palette answers ended by a lone ESC, as urxvt ends them.
    bool palette_answers_end_with_lone_esc = false;
    // Every answer comes this long after its query, as over a satellite link.
    int round_trip_ms = 0;
    // Cursor reports after the first (the way out's) come this long after
    // their query, while every other answer comes at once.
    int later_cursor_reports_ms = 0;
    // Each answer as the terminal sends it instead (C1 forms, malformed
    // reports, unasked entries); none: as it is.
    std::function<std::string(const std::string&)> rewrite_reply;
};

struct Rgb {
    int red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Cell {
    uint32_t character;
    Rgb foreground;
    Rgb background;
    bool foreground_indexed;
    int foreground_index;
    bool default_background;
    bool background_indexed;
};

struct Session {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::mutex mutex;
    std::thread pump;
    std::atomic<bool> stop{false};
    bool cursor_visible = true;
    std::string output;            // every byte the player wrote
    std::string unfed;             // read, not yet given to libvterm
    std::vector<std::string> osc;  // every OSC string, as sent; OSC 4 a pair each
    termios settings_before{};
    bool answer_palette = false;
    bool hold_replies = false;
    std::string held_replies;
    int lose_status_answer = 0;
    bool lose_every_other_status_answer = false;
    bool never_answer_status = false;
    bool palette_answers_end_with_lone_esc = false;
    int round_trip_ms = 0;
    std::function<std::string(const std::string&)> rewrite_reply;
    int later_cursor_reports_ms = 0;
    int cursor_reports = 0;
    int status_answers = 0;                                         // asked for so far, lost or not
    std::vector<std::pair<uint64_t, std::string>> delayed_replies;  // due (ms), bytes
    // While set, the terminal reads none of the player's output.
    std::atomic<bool> reading_paused{false};
    uint32_t read_bytes_per_second = 0;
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
void Stop(Session& session);
// Waits for the player to be stopped (job control); false after `timeout_ms`.
bool WaitForStop(Session& session, int timeout_ms);

void SendKeys(Session& session, const std::string& bytes);
// Sends the replies held so far with `keys` right behind them, in one write,
// and stops holding.
void ReleaseReplies(Session& session, const std::string& keys);
// Sends the replies held so far in pieces of `piece_bytes` with `gap_ms`
// between them, as a slow link splits them, and stops holding.
void ReleaseRepliesInPieces(Session& session, size_t piece_bytes, int gap_ms);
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

// Polls the emulated terminal until row `row` (from 1) holds `text` from
// column `column`; false after `timeout_ms`.
bool WaitForText(Session& session, int row, int column, const std::string& text, int timeout_ms);
// Waits until every answer delayed by `round_trip_ms` has been sent.
bool WaitForDelayedReplies(Session& session, int timeout_ms);
// Polls until the player's output holds `bytes`; false after `timeout_ms`.
bool WaitForOutputContaining(Session& session, const std::string& bytes, int timeout_ms);
// Bytes the player has written so far.
size_t OutputSize(Session& session);
// Waits until output beyond `size` bytes has come and then stopped.
bool WaitForOutputBeyond(Session& session, size_t size, int timeout_ms);
// Waits until no output has come for `quiet_ms`: between two frames.
void WaitForQuiet(Session& session, int quiet_ms, int timeout_ms);

std::string RowText(Session& session, int row, int first = 1, int last = 80);
Cell CellAt(Session& session, int row, int column);
void CursorPosition(Session& session, int& row, int& column);  // from 1
bool CursorVisible(Session& session);

// After the player ended: the terminal's settings now, and every byte left
// unread in its input queue.
termios SettingsNow(Session& session);
std::string UnreadInput(Session& session);

// Whatever was changed on the way, the last word on every palette slot and
// the foreground is exactly what the terminal answered, or none was said;
// nothing reset them to built-in defaults. False, with `why`, otherwise.
bool PaletteLeftAsAnswered(const Session& session, std::string& why);

int ExitCode(const Session& session);
// What the harness answers for palette slot 0-15, or 16 for the default
// foreground, when `answer_palette` is set: "rgb:..." as sent.
std::string PaletteAnswer(int slot);     // -1 unless it exited normally
int TermSignal(const Session& session);  // the signal it died of, or 0

}  // namespace pty
