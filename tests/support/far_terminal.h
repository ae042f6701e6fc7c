// The far end of the line: the terminal a user or a caller sits at, played
// by libvterm, a real terminal emulator, reading the program's output from a
// descriptor (a pseudo-terminal's master side or a socket) at a line's rate
// and answering its queries as the terminal chosen would, at once, late or
// never. The player's and the door's tests and the benchmarks all look
// through this one terminal.
#pragma once

#include <stdint.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace farterm {

// Palettes a terminal may claim when asked, 17 "rgb:" answers each: entries
// 0-15, then the default foreground.
// A theme's, as a palette script sets at login: no black, so an entry left
// unset shows.
extern const char* const kThemedPalette[17];
// xterm's built-in one.
extern const char* const kXtermPalette[17];
// The PC's own colours, as a BBS terminal reports them.
extern const char* const kPcPalette[17];

// How the answers go wrong on the way, beyond being held.
struct ReplyFaults {
    // Status answers (CSI 0 n) lost on the way: the n-th (from 1), every
    // second one, or all of them (st answers none).
    int lose_status_answer = 0;
    bool lose_every_other_status_answer = false;
    // Above 0: only the first this many status answers given, every later
    // one lost.
    int status_answers_given = 0;
    bool never_answer_status = false;
    // Palette answers ended by a lone ESC, as urxvt ends them.
    bool palette_answers_end_with_lone_esc = false;
    // Every answer comes this long after its query, as over a satellite link.
    int round_trip_ms = 0;
    // Cursor reports after the first come this long after their query, while
    // every other answer comes at once.
    int later_cursor_reports_ms = 0;
    // Once the user's first key has been typed, the terminal reads one more
    // piece of output (the start of the fade the key begins) and then
    // nothing for this long, as a frozen window or a stalled link does; then
    // it reads on, and answers what it finds.
    int stop_reading_at_fade_ms = 0;
    // Each answer as the terminal sends it instead (C1 forms, malformed
    // reports, unasked entries); none: as it is.
    std::function<std::string(const std::string&)> rewrite_reply;
    // Every answer sent this many times over, back to back, as a terminal
    // that repeats itself does; 0 or 1: once.
    int copies_of_each_answer = 0;
    // Each answer preceded by an unasked control string (DCS) this long in
    // all. A string is a reply's form, never a key, and leaves the answer
    // behind it whole: a reader must get through it in blocks, keeping none
    // of it, with the clock looked at on the way, and then take the answer.
    // (Padding the answer itself would make it a sequence too long to
    // read, which any reader drops: a lost answer, not a long one.)
    size_t junk_before_each_answer_bytes = 0;
    // Status requests (CSI 5 n) answered with a cursor report of where the
    // cursor stands, as Emacs's term.el answers them.
    bool status_answered_with_cursor_report = false;
};

// For ReplyFaults::rewrite_reply: each cursor report sent twice in the form
// of a modified F3 key (CSI 1 ; 3 R, Alt-F3), every other answer as it is.
std::string CursorReportTwiceAsModifiedF3(const std::string& answer);

struct Replies {
    // libvterm's own answers: device attributes, cursor and status reports.
    bool terminal_reports = true;
    // OSC 4 and OSC 10 queries answered from this palette, and OSC 4 changes
    // of entries 0-15 taken into the screen's (libvterm itself does neither);
    // null: neither.
    const char* const* palette = nullptr;
    // The default background ("rgb:" in four hex digits a component) that
    // OSC 11 queries are answered with, and OSC 11 sets taken into; the
    // cells in the default background show it. Null: OSC 11 is neither
    // answered nor taken, and the default background is libvterm's own.
    const char* background = nullptr;
    // The BBS terminal's feature report (CSI < c), which libvterm drops; with
    // `palette` it says the palette can be set.
    bool feature_report = false;
    // Synchronized output (mode 2026) reported as known, as kitty, foot or
    // WezTerm report it; libvterm itself reports the mode unknown. While the
    // mode is set such a terminal shows nothing new (InSynchronizedUpdate).
    bool synchronized_output = false;
    // With `palette`: every OSC 4 set ignored, as a terminal that answers
    // the queries and takes no change does; or, above 0, a whole OSC 4 of
    // more pairs than this ignored; or of each OSC 4 its first pair taken
    // and the rest dropped, as st does.
    bool ignores_palette_sets = false;
    int max_pairs_per_set = 0;
    bool takes_first_pair_only = false;
    // Every answer held back, as a slow link delays them: for `hold_ms` from
    // the start, or with 0 until ReleaseReplies.
    bool hold = false;
    int hold_ms = 0;
    ReplyFaults faults;
};

struct Options {
    uint16_t columns = 80;
    uint16_t rows = 25;
    // UTF-8, or one byte a character (a BBS terminal's CP437).
    bool utf8 = true;
    Replies replies;
    // The terminal reads the line at this many bytes a second, as at the end
    // of a modem or a congested line; 0: as fast as it comes.
    uint32_t read_bytes_per_second = 0;
    // Text already on the screen before the program starts.
    std::string found_text;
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

// How many bytes had been read at a moment: when a frame reached the viewer.
struct Arrival {
    uint64_t bytes;
    uint64_t at_ns;
};

struct Terminal {
    int line = -1;  // not owned
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::mutex mutex;
    std::thread pump;
    std::atomic<bool> stop{false};
    // The line's other end is gone: nothing more to read, nothing answered.
    std::atomic<bool> closed{false};
    // While set, the terminal reads none of the program's output
    // (PauseReading waits until it has stopped).
    std::atomic<bool> reading_paused{false};
    std::atomic<uint64_t> paused_passes{0};  // the pump's idle passes while paused
    // The stall of `faults.stop_reading_at_fade_ms`: armed by the first key
    // typed, begun at the next read, and when it ends (0: not yet begun).
    std::atomic<bool> key_typed{false};
    bool stall_begun = false;
    std::atomic<uint64_t> stall_ends_ns{0};
    bool utf8 = true;
    bool cursor_visible = true;
    std::string output;            // every byte read
    std::string unfed;             // read, not yet given to libvterm
    std::vector<std::string> osc;  // every OSC string, as sent; OSC 4 a pair each
    // With `replies.palette`: entries 0-15 as the terminal holds them, the
    // sets it took applied, in four hex digits a component; what queries
    // are answered with.
    std::string palette_now[16];
    // With `replies.background`: the default background as the terminal
    // holds it, the sets it took applied, in the same form.
    std::string background_now;
    std::vector<Arrival> arrivals;
    uint64_t last_byte_ns = 0;
    Replies replies;
    bool holding = false;
    uint64_t release_at_ns = 0;  // 0: held until released
    std::string held_replies;
    int cursor_reports = 0;
    int status_answers = 0;                                         // asked for so far, lost or not
    std::vector<std::pair<uint64_t, std::string>> delayed_replies;  // due (ms), bytes
    uint32_t read_bytes_per_second = 0;
    // What is sent in bulk (pastes, typing at a rate, long answers and the
    // answers behind them, in order) waits here from `queued_from` on, and
    // the pump writes it as the line takes it, never holding up its reading.
    std::string queued;
    size_t queued_from = 0;
    bool line_non_blocking = false;
    // TypeAtRate's: bytes a second until when, and the bytes due not yet
    // queued.
    uint32_t typing_bytes_per_second = 0;
    uint64_t typing_ends_ns = 0;
    uint64_t typing_last_ns = 0;
    double typing_due = 0;
    uint64_t typed_in_bulk = 0;
    std::atomic<uint64_t> bulk_written{0};  // bytes of the queue the line has taken

    ~Terminal();
};

uint64_t NowNs();
uint64_t NowMs();
// A TCP connection over loopback: the caller's end, close-on-exec, and the
// board's, which a door started on it inherits. With `buffer_bytes`, the
// caller's receive buffer and the board's send buffer are that small from
// before the connection is made (the window a receiver offers is set then).
void ConnectOverLoopback(int& caller, int& board, int buffer_bytes = 0);
// Every byte onto a pipe, a pseudo-terminal or a socket (a socket whose
// reader is gone fails the write, never raises SIGPIPE).
void WriteFully(int fd, const char* bytes, size_t length);

// The screen, and `line` as the way to the program; nothing is read yet.
void Open(Terminal& terminal, const Options& options, int line);
// Starts reading the line; StopReading ends that.
void StartReading(Terminal& terminal);
void StopReading(Terminal& terminal);

// Stops reading and returns once no read is under way: from then on what
// the program writes stays in the line until reading_paused is cleared.
void PauseReading(Terminal& terminal);

// Bytes the user types, straight onto the line (once anything has been
// sent in bulk, behind what is queued).
void Send(Terminal& terminal, const std::string& bytes);
// `bytes` of text (printable lines, each ended by CR as a terminal sends a
// pasted line end) pasted at once, as a user pastes into the window.
void Paste(Terminal& terminal, size_t bytes);
// Text typed from now on at `bytes_per_second`, for `duration_ms`.
void TypeAtRate(Terminal& terminal, uint32_t bytes_per_second, int duration_ms);
// Of the pasted and typed bytes and the answers queued behind them, how
// many the line has taken so far.
uint64_t BulkWritten(Terminal& terminal);
// Sends the replies held so far with `keys` right behind them, in one write,
// and stops holding.
void ReleaseReplies(Terminal& terminal, const std::string& keys);
// Sends the replies held so far in pieces of `piece_bytes` with `gap_ms`
// between them, as a slow link splits them, and stops holding.
void ReleaseRepliesInPieces(Terminal& terminal, size_t piece_bytes, int gap_ms);
// The screen's new size; telling the program is the line's business.
void ResizeScreen(Terminal& terminal, uint16_t columns, uint16_t rows);
// Waits until every answer delayed by the round trip has been sent, sending
// them from here once the reading has stopped.
bool WaitForDelayedReplies(Terminal& terminal, int timeout_ms);

// Polls `done` every `every_us` until it holds (true) or `timeout_ms` has
// passed (false); it is asked once more at the deadline, so a timeout of 0
// is a plain check.
template <typename Done>
bool WaitUntil(int timeout_ms, int every_us, Done done) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (NowMs() >= deadline) return false;
        usleep(static_cast<useconds_t>(every_us));
    }
}

// Each waits at most `timeout_ms`: false if it came to nothing.
// Row `row` (from 1) holds `text` from column `column`.
bool WaitForText(Terminal& terminal, int row, int column, const std::string& text, int timeout_ms);
// The output holds `bytes`.
bool WaitForOutputContaining(Terminal& terminal, const std::string& bytes, int timeout_ms);
// Output beyond `size` bytes has come and then stopped.
bool WaitForOutputBeyond(Terminal& terminal, size_t size, int timeout_ms);
// No output has come for `quiet_ms`: between two frames.
void WaitForQuiet(Terminal& terminal, int quiet_ms, int timeout_ms);
// The line's other end has closed.
bool WaitForClosed(Terminal& terminal, int timeout_ms);

size_t OutputSize(Terminal& terminal);
std::string Output(Terminal& terminal);
std::string RowText(Terminal& terminal, int row, int first = 1, int last = 80);
Cell CellAt(Terminal& terminal, int row, int column);
// What a cell in the default background shows now.
Rgb DefaultBackground(Terminal& terminal);
void CursorPosition(Terminal& terminal, int& row, int& column);  // from 1
bool CursorVisible(Terminal& terminal);

// The bytes read so far leave the terminal in synchronized update (mode
// 2026 set and not reset since): a real terminal that takes the mode shows
// a frozen screen until it is reset.
bool InSynchronizedUpdate(Terminal& terminal);

// Whatever was changed on the way, the last word on every palette slot, the
// foreground and the background is exactly what the terminal answered
// (nothing, where it answers no palette or no background), or none was said;
// nothing reset them to built-in defaults. False, with `why`, otherwise.
bool PaletteLeftAsAnswered(const Terminal& terminal, std::string& why);

}  // namespace farterm
