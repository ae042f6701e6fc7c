// The far terminal's reading and answering: one pump a line, a token
// bucket for the line's rate, OSC strings fed whole, and the replies libvterm
// does not give itself.
#include "far_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "palette_changes.h"
#include "whole_strings.h"

namespace farterm {

namespace {

void WriteFully(const Terminal& terminal, const char* bytes, size_t length) {
    farterm::WriteFully(terminal.line, bytes, length);
}

// Whether the reply policy loses this status answer.
bool LosesStatusAnswer(Terminal& terminal) {
    const Replies& replies = terminal.replies;
    const int n = ++terminal.status_answers;
    return replies.faults.never_answer_status || n == replies.faults.lose_status_answer ||
           (replies.faults.lose_every_other_status_answer && n % 2 == 0) ||
           (replies.faults.status_answers_given > 0 && n > replies.faults.status_answers_given);
}

// What the line surely takes at once, written at once when nothing waits
// before it: the answers of every ordinary terminal.
constexpr size_t kWrittenAtOnceBytes = 4096;

// Called with the terminal's mutex held. From then on the line is written
// without blocking, so that the pump's reading goes on while the queue waits.
void Queue(Terminal& terminal, const std::string& bytes) {
    if (!terminal.line_non_blocking) {
        fcntl(terminal.line, F_SETFL, fcntl(terminal.line, F_GETFL) | O_NONBLOCK);
        terminal.line_non_blocking = true;
    }
    terminal.queued += bytes;
}

size_t QueuedBytes(const Terminal& terminal) { return terminal.queued.size() - terminal.queued_from; }

// Called with the terminal's mutex held: bytes for the line behind what is
// queued, if anything is.
void Transmit(Terminal& terminal, const std::string& bytes) {
    if (QueuedBytes(terminal) == 0 && bytes.size() <= kWrittenAtOnceBytes)
        WriteFully(terminal, bytes.data(), bytes.size());
    else
        Queue(terminal, bytes);
}

// The queue's next bytes, as many as the line takes now.
void WriteQueued(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    while (QueuedBytes(terminal) > 0) {
        const size_t length = std::min<size_t>(QueuedBytes(terminal), 65536);
        const char* from = terminal.queued.data() + terminal.queued_from;
        ssize_t n = send(terminal.line, from, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = write(terminal.line, from, length);
        if (n <= 0) break;
        terminal.queued_from += static_cast<size_t>(n);
        terminal.bulk_written += static_cast<uint64_t>(n);
    }
    if (terminal.queued_from > (size_t{1} << 20) && terminal.queued_from * 2 > terminal.queued.size()) {
        terminal.queued.erase(0, terminal.queued_from);
        terminal.queued_from = 0;
    }
}

// Text as a user types or pastes it, from byte `at` of an endless run of
// printable lines, each ended by CR.
std::string TypedText(uint64_t at, size_t length) {
    static const std::string kLine = "the quick brown fox jumps over the lazy dog 0123456789\r";
    std::string text = kLine.substr(at % kLine.size());
    while (text.size() < length) text += kLine;
    text.resize(length);
    return text;
}

// TypeAtRate's bytes due by now, into the queue.
void QueueTyping(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    if (terminal.typing_bytes_per_second == 0) return;
    const uint64_t now_ns = std::min(NowNs(), terminal.typing_ends_ns);
    terminal.typing_due +=
        static_cast<double>(now_ns - terminal.typing_last_ns) * terminal.typing_bytes_per_second / 1e9;
    terminal.typing_last_ns = now_ns;
    const auto due = static_cast<size_t>(terminal.typing_due);
    terminal.typing_due -= static_cast<double>(due);
    Queue(terminal, TypedText(terminal.typed_in_bulk, due));
    terminal.typed_in_bulk += due;
    if (now_ns >= terminal.typing_ends_ns) terminal.typing_bytes_per_second = 0;
}

// Called with the terminal's mutex held: where libvterm's cursor stands, as
// a report.
std::string CursorReportNow(Terminal& terminal) {
    VTermPos at;
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vt), &at);
    return "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1) + "R";
}

// The answer as the faults send it: behind a string of junk, and repeated.
std::string Dressed(const ReplyFaults& faults, const std::string& answer) {
    std::string sent;
    if (faults.junk_before_each_answer_bytes >= 4) {
        const size_t junk = faults.junk_before_each_answer_bytes - 4;
        sent.reserve(junk + 4 + answer.size() * static_cast<size_t>(std::max(faults.copies_of_each_answer, 1)));
        sent += "\x1bP";
        sent.append(junk, 'x');
        sent += "\x1b\\";
    }
    for (int copy = 0; copy < std::max(faults.copies_of_each_answer, 1); ++copy) sent += answer;
    return sent;
}

// Called with the terminal's mutex held, from the pump.
void Answer(Terminal& terminal, const std::string& given) {
    if (terminal.closed.load()) return;
    const Replies& replies = terminal.replies;
    const bool status_answer = given == "\x1b[0n";
    if (status_answer && LosesStatusAnswer(terminal)) return;
    static const char kSyncUnknown[] = "\x1b[?2026;0$y";
    const std::string reported = replies.synchronized_output && given == kSyncUnknown ? "\x1b[?2026;2$y"
                                 : status_answer && replies.faults.status_answered_with_cursor_report
                                     ? CursorReportNow(terminal)
                                     : given;
    const std::string answer = replies.faults.rewrite_reply ? replies.faults.rewrite_reply(reported) : reported;
    const bool cursor_report = answer.size() > 3 && answer.back() == 'R' && answer[0] == '\x1b';
    const int delay_ms = cursor_report && ++terminal.cursor_reports > 1 && replies.faults.later_cursor_reports_ms > 0
                             ? replies.faults.later_cursor_reports_ms
                             : replies.faults.round_trip_ms;
    const std::string sent = Dressed(replies.faults, answer);
    if (delay_ms > 0)
        terminal.delayed_replies.emplace_back(NowMs() + static_cast<uint64_t>(delay_ms), sent);
    else if (terminal.holding)
        terminal.held_replies += sent;
    else
        Transmit(terminal, sent);
}

// The delayed answers whose time has come; true once none is left.
bool SendDueReplies(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    auto& delayed = terminal.delayed_replies;
    const uint64_t now_ms = NowMs();
    size_t due = 0;
    while (due < delayed.size() && delayed[due].first <= now_ms) {
        Transmit(terminal, delayed[due].second);
        ++due;
    }
    delayed.erase(delayed.begin(), delayed.begin() + static_cast<std::ptrdiff_t>(due));
    return delayed.empty();
}

void OnOutput(const char* bytes, size_t length, void* user) {
    Terminal& terminal = *static_cast<Terminal*>(user);
    if (terminal.replies.terminal_reports) Answer(terminal, std::string(bytes, length));
}

// OSC 4's pairs (`text` from its "4;"), as entry and colour or "?".
std::vector<std::pair<std::string, std::string>> OscPairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 2;
    while (at < text.size()) {
        const size_t entry_end = text.find(';', at);
        if (entry_end == std::string::npos) break;
        size_t colour_end = text.find(';', entry_end + 1);
        if (colour_end == std::string::npos) colour_end = text.size();
        pairs.emplace_back(text.substr(at, entry_end - at), text.substr(entry_end + 1, colour_end - entry_end - 1));
        at = colour_end + 1;
    }
    return pairs;
}

// An OSC 4 of several pairs is recorded as one string a pair, as if each
// entry had come in its own.
void RecordOsc(Terminal& terminal, const std::string& text) {
    if (text.rfind("4;", 0) != 0) {
        terminal.osc.push_back(text);
        return;
    }
    for (const auto& [entry, colour] : OscPairs(text)) terminal.osc.push_back("4;" + entry + ";" + colour);
}

// What of an OSC 4 set the terminal reads: all of it, or its first pair.
std::string PairsRead(const Replies& replies, const std::string& text) {
    const auto pairs = OscPairs(text);
    if (!replies.takes_first_pair_only || pairs.empty()) return text;
    return "4;" + pairs[0].first + ";" + pairs[0].second;
}

bool TakesPaletteSet(const Replies& replies, const std::string& text) {
    if (replies.ignores_palette_sets) return false;
    const long pairs = std::count(text.begin(), text.end(), ';') / 2;
    return replies.max_pairs_per_set <= 0 || pairs <= replies.max_pairs_per_set;
}

// OSC 4's pairs into `palette_now`.
void NotePaletteSet(Terminal& terminal, const std::string& text) {
    for (auto [entry_text, colour] : OscPairs(text)) {
        const int entry = atoi(entry_text.c_str());
        if (entry < 0 || entry > 15) continue;
        terminal.palette_now[entry] = WidenedColour(colour);
    }
}

// OSC 11 asked or set, where the terminal has a background to report.
void TakeBackgroundOsc(Terminal& terminal, const std::string& text) {
    if (text == "11;?")
        Answer(terminal, "\x1b]11;" + terminal.background_now + "\x07");
    else
        terminal.background_now = WidenedColour(text.substr(3));
}

int OnOsc(const char* command, size_t length, void* user) {
    Terminal& terminal = *static_cast<Terminal*>(user);
    // This libvterm hands over a string split between two reads with a
    // length of -1; such a piece is not an OSC to record or answer.
    if (length == static_cast<size_t>(-1)) return 1;
    const std::string text(command, length);
    RecordOsc(terminal, text);
    if (terminal.replies.background != nullptr && text.rfind("11;", 0) == 0) {
        TakeBackgroundOsc(terminal, text);
        return 1;
    }
    const char* const* palette = terminal.replies.palette;
    if (palette == nullptr) return 1;
    if (terminal.palette_now[0].empty())
        for (int slot = 0; slot < 16; ++slot) terminal.palette_now[slot] = palette[slot];
    // A terminal that answers its palette takes changes of it too, but for
    // the faults it is told to have.
    if (text.rfind("4;", 0) == 0 && text.back() != '?' && TakesPaletteSet(terminal.replies, text)) {
        const std::string taken = PairsRead(terminal.replies, text);
        TakeSetColours(terminal.vt, taken);
        NotePaletteSet(terminal, taken);
    }
    if (text.rfind("4;", 0) == 0 && text.size() > 2 && text.back() == '?') {
        const int slot = atoi(text.c_str() + 2);
        if (slot >= 0 && slot <= 15)
            Answer(terminal, "\x1b]4;" + std::to_string(slot) + ";" + terminal.palette_now[slot] +
                                 (terminal.replies.faults.palette_answers_end_with_lone_esc ? "\x1b" : "\x1b\\"));
    } else if (text == "10;?") {
        Answer(terminal, std::string("\x1b]10;") + palette[16] + "\x07");
    }
    return 1;
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    Terminal& terminal = *static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal.cursor_visible = value->boolean != 0;
    return 1;
}

const VTermScreenCallbacks kScreenCallbacks = {nullptr, nullptr, nullptr, OnTermProp,
                                               nullptr, nullptr, nullptr, nullptr};
const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, nullptr, OnOsc, nullptr, nullptr};

// libvterm drops a CSI with a '<' leader before any fallback sees it, so the
// feature query is looked for in the bytes themselves, where a slow line
// may have split it; `from`: where this read's bytes begin.
void AnswerFeatureQueries(Terminal& terminal, size_t from) {
    static const char kQuery[] = "\x1b[<c";
    constexpr size_t kQueryLength = sizeof kQuery - 1;
    const std::string& output = terminal.output;
    for (size_t at = output.find(kQuery, from < kQueryLength ? 0 : from - kQueryLength); at != std::string::npos;
         at = output.find(kQuery, at + 1))
        if (at + kQueryLength > from)
            Answer(terminal, terminal.replies.palette != nullptr ? "\x1b[<0;2;3;4;5;6;7c" : "\x1b[<0;3;4;5;6;7c");
}

void ReleaseIfDue(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    if (!terminal.holding || terminal.release_at_ns == 0 || NowNs() < terminal.release_at_ns) return;
    terminal.holding = false;
    WriteFully(terminal, terminal.held_replies.data(), terminal.held_replies.size());
    terminal.held_replies.clear();
}

void Pump(Terminal* terminal) {
    char buffer[65536];
    // A limited line as a bucket of bytes filled at its rate, holding at
    // most 10 ms of it: an idle line saves up nothing to burst with after.
    const uint32_t rate = terminal->read_bytes_per_second;
    const double most = rate / 100.0 > 16 ? rate / 100.0 : 16;
    double credit = 0;
    uint64_t credit_ns = NowNs();
    while (!terminal->stop.load()) {
        ReleaseIfDue(*terminal);
        SendDueReplies(*terminal);
        QueueTyping(*terminal);
        WriteQueued(*terminal);
        if (terminal->reading_paused.load() || NowNs() < terminal->stall_ends_ns.load()) {
            if (terminal->reading_paused.load()) ++terminal->paused_passes;
            usleep(5000);
            continue;
        }
        size_t allowed = sizeof buffer;
        if (rate != 0) {
            const uint64_t now_ns = NowNs();
            credit += static_cast<double>(now_ns - credit_ns) * rate / 1e9;
            credit_ns = now_ns;
            if (credit > most) credit = most;
            allowed = static_cast<size_t>(credit);
            if (allowed == 0) {
                usleep(1000);
                continue;
            }
        }
        // With bytes queued, the line's room for them wakes the pump too.
        pollfd readable{terminal->line, POLLIN, 0};
        bool queued;
        bool typing;
        {
            std::lock_guard<std::mutex> lock(terminal->mutex);
            queued = QueuedBytes(*terminal) > 0;
            typing = terminal->typing_bytes_per_second != 0;
        }
        if (queued) readable.events |= POLLOUT;
        if (poll(&readable, 1, queued || typing ? 5 : 20) <= 0 || (readable.revents & ~POLLOUT) == 0) continue;
        const ssize_t n = read(terminal->line, buffer, allowed);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // The end of a socket; on a pseudo-terminal EIO once every holder
            // of the slave side is gone.
            terminal->closed.store(true);
            usleep(5000);
            continue;
        }
        credit -= static_cast<double>(n);
        const int stall_ms = terminal->replies.faults.stop_reading_at_fade_ms;
        if (stall_ms > 0 && !terminal->stall_begun && terminal->key_typed.load()) {
            terminal->stall_begun = true;
            terminal->stall_ends_ns.store(NowNs() + static_cast<uint64_t>(stall_ms) * 1000000u);
        }
        std::lock_guard<std::mutex> lock(terminal->mutex);
        const size_t from = terminal->output.size();
        terminal->output.append(buffer, static_cast<size_t>(n));
        terminal->last_byte_ns = NowNs();
        terminal->arrivals.push_back({terminal->output.size(), terminal->last_byte_ns});
        terminal->unfed.append(buffer, static_cast<size_t>(n));
        const size_t whole = WholeStringsLength(terminal->unfed);
        vterm_input_write(terminal->vt, terminal->unfed.data(), whole);
        terminal->unfed.erase(0, whole);
        if (terminal->replies.feature_report) AnswerFeatureQueries(*terminal, from);
    }
}

}  // namespace

void Open(Terminal& terminal, const Options& options, int line) {
    terminal.line = line;
    terminal.utf8 = options.utf8;
    terminal.replies = options.replies;
    if (options.replies.background != nullptr) terminal.background_now = options.replies.background;
    terminal.holding = options.replies.hold;
    if (options.replies.hold && options.replies.hold_ms > 0)
        terminal.release_at_ns = NowNs() + static_cast<uint64_t>(options.replies.hold_ms) * 1000000u;
    terminal.read_bytes_per_second = options.read_bytes_per_second;

    terminal.vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(terminal.vt, options.utf8 ? 1 : 0);
    vterm_output_set_callback(terminal.vt, OnOutput, &terminal);
    terminal.screen = vterm_obtain_screen(terminal.vt);
    vterm_screen_set_callbacks(terminal.screen, &kScreenCallbacks, &terminal);
    vterm_screen_set_unrecognised_fallbacks(terminal.screen, &kFallbacks, &terminal);
    vterm_screen_reset(terminal.screen, 1);
    if (!options.found_text.empty())
        vterm_input_write(terminal.vt, options.found_text.data(), options.found_text.size());
}

void StartReading(Terminal& terminal) { terminal.pump = std::thread(Pump, &terminal); }

void StopReading(Terminal& terminal) {
    terminal.stop.store(true);
    if (terminal.pump.joinable()) terminal.pump.join();
}

Terminal::~Terminal() {
    StopReading(*this);
    if (vt != nullptr) vterm_free(vt);
}

void PauseReading(Terminal& terminal) {
    const uint64_t passes = terminal.paused_passes.load();
    terminal.reading_paused.store(true);
    // A pass that began before the flag was set may still read; the second
    // pass after it cannot.
    WaitUntil(5000, 1000, [&] { return !terminal.pump.joinable() || terminal.paused_passes.load() >= passes + 2; });
}

void Send(Terminal& terminal, const std::string& bytes) {
    {
        // Behind what is queued, as a terminal sends a key after the
        // answers it is still writing, never into the middle of one.
        std::lock_guard<std::mutex> lock(terminal.mutex);
        if (terminal.line_non_blocking) {
            Queue(terminal, bytes);
            terminal.key_typed.store(true);
            return;
        }
    }
    WriteFully(terminal, bytes.data(), bytes.size());
    terminal.key_typed.store(true);
}

void Paste(Terminal& terminal, size_t bytes) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    Queue(terminal, TypedText(terminal.typed_in_bulk, bytes));
    terminal.typed_in_bulk += bytes;
    terminal.key_typed.store(true);
}

void TypeAtRate(Terminal& terminal, uint32_t bytes_per_second, int duration_ms) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    Queue(terminal, "");
    terminal.typing_bytes_per_second = bytes_per_second;
    terminal.typing_last_ns = NowNs();
    terminal.typing_ends_ns = terminal.typing_last_ns + static_cast<uint64_t>(duration_ms) * 1000000u;
    terminal.key_typed.store(true);
}

uint64_t BulkWritten(Terminal& terminal) { return terminal.bulk_written.load(); }

std::string CursorReportTwiceAsModifiedF3(const std::string& answer) {
    const bool cursor_report = answer.size() > 3 && answer[0] == '\x1b' && answer[1] == '[' && answer.back() == 'R';
    return cursor_report ? "\x1b[1;3R\x1b[1;3R" : answer;
}

void ReleaseReplies(Terminal& terminal, const std::string& keys) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    const std::string bytes = terminal.held_replies + keys;
    terminal.held_replies.clear();
    terminal.holding = false;
    WriteFully(terminal, bytes.data(), bytes.size());
}

void ReleaseRepliesInPieces(Terminal& terminal, size_t piece_bytes, int gap_ms) {
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(terminal.mutex);
        bytes.swap(terminal.held_replies);
    }
    for (size_t at = 0; at < bytes.size(); at += piece_bytes) {
        if (at > 0) usleep(static_cast<useconds_t>(gap_ms) * 1000);
        WriteFully(terminal, bytes.data() + at, std::min(piece_bytes, bytes.size() - at));
    }
    std::lock_guard<std::mutex> lock(terminal.mutex);
    // What came meanwhile follows.
    WriteFully(terminal, terminal.held_replies.data(), terminal.held_replies.size());
    terminal.held_replies.clear();
    terminal.holding = false;
}

void ResizeScreen(Terminal& terminal, uint16_t columns, uint16_t rows) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    vterm_set_size(terminal.vt, rows, columns);
}

bool WaitForDelayedReplies(Terminal& terminal, int timeout_ms) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    while (!SendDueReplies(terminal)) {
        if (NowMs() >= deadline) return false;
        usleep(5000);
    }
    return true;
}

}  // namespace farterm
