#include "pty_session.h"

#include "palette_changes.h"
#include "whole_strings.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace pty {
namespace {

// The palette the harness claims when asked: a theme's, as a palette
// script sets at login (slot 1 as xterm's), slots 1-15 then the default
// foreground.
const char* const kPaletteAnswers[16] = {
    "rgb:cdcd/0000/0000", "rgb:8585/9999/0000", "rgb:b5b5/8989/0000", "rgb:2626/8b8b/d2d2",
    "rgb:d3d3/3636/8282", "rgb:2a2a/a1a1/9898", "rgb:eeee/e8e8/d5d5", "rgb:5858/6e6e/7575",
    "rgb:cbcb/4b4b/1616", "rgb:5b5b/c0c0/3131", "rgb:fdfd/f6f6/e3e3", "rgb:6c6c/7171/c4c4",
    "rgb:eded/7777/b3b3", "rgb:9393/a1a1/a1a1", "rgb:fefe/fefe/fefe", "rgb:8383/9494/9696"};

// Slot 0, the theme's background: no black, so an entry left unset shows.
const char kPaletteAnswer0[] = "rgb:0707/3636/4242";

void WriteFully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

uint64_t NowMs();

// Whether the reply policy loses this status answer.
bool LosesStatusAnswer(Session& session) {
    const int n = ++session.status_answers;
    return session.never_answer_status || n == session.lose_status_answer ||
           (session.lose_every_other_status_answer && n % 2 == 0);
}

// Called with the session's mutex held, from the pump.
void Answer(Session& session, const char* given, size_t given_length) {
    if (std::string(given, given_length) == "\x1b[0n" && LosesStatusAnswer(session)) return;
    const std::string rewritten =
        session.rewrite_reply ? session.rewrite_reply(std::string(given, given_length)) : std::string();
    const char* bytes = session.rewrite_reply ? rewritten.data() : given;
    const size_t length = session.rewrite_reply ? rewritten.size() : given_length;
    const bool cursor_report = length > 3 && bytes[length - 1] == 'R' && bytes[0] == '\x1b';
    const int delay_ms = cursor_report && ++session.cursor_reports > 1 && session.later_cursor_reports_ms > 0
                             ? session.later_cursor_reports_ms
                             : session.round_trip_ms;
    if (delay_ms > 0)
        session.delayed_replies.emplace_back(NowMs() + static_cast<uint64_t>(delay_ms), std::string(bytes, length));
    else if (session.hold_replies)
        session.held_replies.append(bytes, length);
    else
        WriteFully(session.master, bytes, length);
}

void OnOutput(const char* bytes, size_t length, void* user) {
    // libvterm's answers to queries go back to the player as terminal input.
    Answer(*static_cast<Session*>(user), bytes, length);
}

// An OSC 4 of several pairs is recorded as one string a pair, as if each
// entry had come in its own.
void RecordOsc(Session& session, const std::string& text) {
    if (text.rfind("4;", 0) != 0) {
        session.osc.push_back(text);
        return;
    }
    size_t at = 2;
    while (at < text.size()) {
        const size_t entry_end = text.find(';', at);
        if (entry_end == std::string::npos) break;
        size_t spec_end = text.find(';', entry_end + 1);
        if (spec_end == std::string::npos) spec_end = text.size();
        session.osc.push_back("4;" + text.substr(at, spec_end - at));
        at = spec_end + 1;
    }
}

int OnOsc(const char* command, size_t length, void* user) {
    Session& session = *static_cast<Session*>(user);
    // This libvterm hands over a string split between two reads with a
    // length of -1; such a piece is not an OSC to record or answer.
    if (length == static_cast<size_t>(-1)) return 1;
    const std::string text(command, length);
    RecordOsc(session, text);
    if (!session.answer_palette) return 1;
    // A terminal that answers its palette takes changes of it too.
    TakeSetColours(session.vt, text);
    std::string answer;
    if (text.rfind("4;", 0) == 0 && text.size() > 2 && text.back() == '?') {
        const int slot = atoi(text.c_str() + 2);
        if (slot >= 0 && slot <= 15)
            answer = "\x1b]4;" + std::to_string(slot) + ";" + PaletteAnswer(slot) +
                     (session.palette_answers_end_with_lone_esc ? "\x1b" : "\x1b\\");
    } else if (text == "10;?") {
        answer = std::string("\x1b]10;") + kPaletteAnswers[15] + "\x07";
    }
    if (!answer.empty()) Answer(session, answer.data(), answer.size());
    return 1;
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    Session& session = *static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) session.cursor_visible = value->boolean != 0;
    return 1;
}

const VTermScreenCallbacks kScreenCallbacks = {nullptr, nullptr, nullptr, OnTermProp,
                                               nullptr, nullptr, nullptr, nullptr};
const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, nullptr, OnOsc, nullptr, nullptr};

uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The delayed answers whose time has come; true once none is left.
bool SendDueReplies(Session& session) {
    std::lock_guard<std::mutex> lock(session.mutex);
    auto& delayed = session.delayed_replies;
    const uint64_t now_ms = NowMs();
    size_t due = 0;
    while (due < delayed.size() && delayed[due].first <= now_ms) {
        WriteFully(session.master, delayed[due].second.data(), delayed[due].second.size());
        ++due;
    }
    delayed.erase(delayed.begin(), delayed.begin() + static_cast<std::ptrdiff_t>(due));
    return delayed.empty();
}

void Pump(Session* session) {
    char buffer[65536];
    // A limited line as a bucket of bytes filled at its rate, holding at
    // most 10 ms of it.
    const uint32_t rate = session->read_bytes_per_second;
    const double most = rate / 100.0 > 16 ? rate / 100.0 : 16;
    double credit = 0;
    uint64_t credit_ns = NowNs();
    while (!session->stop.load()) {
        SendDueReplies(*session);
        if (session->reading_paused.load()) {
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
        pollfd readable{session->master, POLLIN, 0};
        if (poll(&readable, 1, 20) <= 0) continue;
        const ssize_t n = read(session->master, buffer, allowed);
        if (n > 0) credit -= static_cast<double>(n);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            // EIO once the player and every holder of the slave are gone.
            usleep(5000);
            continue;
        }
        std::lock_guard<std::mutex> lock(session->mutex);
        session->output.append(buffer, static_cast<size_t>(n));
        session->unfed.append(buffer, static_cast<size_t>(n));
        const size_t whole = WholeStringsLength(session->unfed);
        vterm_input_write(session->vt, session->unfed.data(), whole);
        session->unfed.erase(0, whole);
    }
}

Rgb ToRgb(VTermScreen* screen, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

uint64_t NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// In the player's session, its own process group: takes the foreground for
// 'b' and gives it to the session's first group, the player's, for 'f'.
// SIGTTOU ignored, as a shell ignores it, so that it may set the
// foreground from the background.
[[noreturn]] void RunShellStandIn(int slave, int commands, int ready, bool hold_foreground) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    if (hold_foreground) tcsetpgrp(slave, getpgrp());
    const char byte = 'r';
    WriteFully(ready, &byte, 1);
    close(ready);
    char command;
    while (read(commands, &command, 1) == 1) tcsetpgrp(slave, command == 'b' ? getpgrp() : getsid(0));
    _exit(0);
}

void CommandShell(Session& session, char command, bool player_in_foreground) {
    WriteFully(session.shell_commands, &command, 1);
    const uint64_t deadline = NowMs() + 2000;
    while ((tcgetpgrp(session.master) == session.pid) != player_in_foreground && NowMs() < deadline) usleep(1000);
}

}  // namespace

void Start(Session& session, const Options& options) {
    winsize size{};
    size.ws_col = options.columns;
    size.ws_row = options.rows;
    if (openpty(&session.master, &session.slave, nullptr, nullptr, &size) != 0) {
        perror("openpty");
        abort();
    }
    tcgetattr(session.slave, &session.settings_before);
    session.answer_palette = options.answer_palette;
    session.hold_replies = options.hold_replies;
    session.read_bytes_per_second = options.read_bytes_per_second;
    session.lose_status_answer = options.lose_status_answer;
    session.lose_every_other_status_answer = options.lose_every_other_status_answer;
    session.never_answer_status = options.never_answer_status;
    session.palette_answers_end_with_lone_esc = options.palette_answers_end_with_lone_esc;
    session.round_trip_ms = options.round_trip_ms;
    session.rewrite_reply = options.rewrite_reply;
    session.later_cursor_reports_ms = options.later_cursor_reports_ms;

    session.vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(session.vt, 1);
    vterm_output_set_callback(session.vt, OnOutput, &session);
    session.screen = vterm_obtain_screen(session.vt);
    vterm_screen_set_callbacks(session.screen, &kScreenCallbacks, &session);
    vterm_screen_set_unrecognised_fallbacks(session.screen, &kFallbacks, &session);
    vterm_screen_reset(session.screen, 1);
    if (!options.found_text.empty())
        vterm_input_write(session.vt, options.found_text.data(), options.found_text.size());

    std::vector<std::string> argument_storage;
    argument_storage.push_back(MIREWAY_PLAYER);
    for (const std::string& a : options.arguments) argument_storage.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : argument_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment_storage = options.environment;
    std::vector<char*> envp;
    for (std::string& e : environment_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string stdout_path = options.stdout_path.empty() ? "/dev/null" : options.stdout_path;

    if (!options.typed_before_start.empty()) SendKeys(session, options.typed_before_start);
    int commands[2] = {-1, -1};
    if (options.job_control_shell && pipe2(commands, O_CLOEXEC) != 0) abort();
    session.pid = fork();
    if (session.pid == 0) {
        setsid();
        ioctl(session.slave, TIOCSCTTY, 0);
        if (options.job_control_shell) {
            int ready[2];
            if (pipe(ready) != 0) _exit(127);
            if (fork() == 0) {
                close(ready[0]);
                close(commands[1]);
                close(session.master);
                RunShellStandIn(session.slave, commands[0], ready[1], options.start_in_background);
            }
            close(ready[1]);
            char byte;
            if (read(ready[0], &byte, 1) != 1) _exit(127);
            close(ready[0]);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        close(in);
        close(out);
        close(session.master);
        close(session.slave);
        for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
        if (options.ignore_hangup) signal(SIGHUP, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (commands[0] >= 0) close(commands[0]);
    session.shell_commands = commands[1];
    session.pump = std::thread(Pump, &session);
}

bool WaitForExit(Session& session, int timeout_ms, bool kill_if_late) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    while (!session.exited) {
        const pid_t r = waitpid(session.pid, &session.status, WNOHANG);
        if (r == session.pid) {
            session.exited = true;
            break;
        }
        if (NowMs() >= deadline && !kill_if_late) return false;
        if (NowMs() >= deadline) {
            kill(session.pid, SIGKILL);
            waitpid(session.pid, &session.status, 0);
            session.exited = true;
            Stop(session);
            return false;
        }
        usleep(5000);
    }
    // What the player wrote last is read before the pump stops; a slow
    // reader may still have seconds of it in the line.
    WaitForQuiet(session, 50, session.read_bytes_per_second != 0 ? 30000 : 1000);
    Stop(session);
    return true;
}

bool WaitForStop(Session& session, int timeout_ms) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    while (NowMs() < deadline) {
        int status = 0;
        const pid_t r = waitpid(session.pid, &status, WNOHANG | WUNTRACED);
        if (r == session.pid && WIFSTOPPED(status)) return true;
        if (r == session.pid) {
            session.exited = true;
            session.status = status;
            return false;
        }
        usleep(5000);
    }
    return false;
}

void Stop(Session& session) {
    session.stop.store(true);
    if (session.pump.joinable()) session.pump.join();
    if (!session.exited && session.pid > 0) {
        kill(session.pid, SIGKILL);
        waitpid(session.pid, &session.status, 0);
        session.exited = true;
    }
}

Session::~Session() {
    Stop(*this);
    // The shell stand-in ends when its commands end.
    if (shell_commands >= 0) close(shell_commands);
    if (vt != nullptr) vterm_free(vt);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

void SendKeys(Session& session, const std::string& bytes) { WriteFully(session.master, bytes.data(), bytes.size()); }

void ReleaseReplies(Session& session, const std::string& keys) {
    std::lock_guard<std::mutex> lock(session.mutex);
    const std::string bytes = session.held_replies + keys;
    session.held_replies.clear();
    session.hold_replies = false;
    WriteFully(session.master, bytes.data(), bytes.size());
}

void ReleaseRepliesInPieces(Session& session, size_t piece_bytes, int gap_ms) {
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        bytes.swap(session.held_replies);
    }
    for (size_t at = 0; at < bytes.size(); at += piece_bytes) {
        if (at > 0) usleep(static_cast<useconds_t>(gap_ms) * 1000);
        WriteFully(session.master, bytes.data() + at, std::min(piece_bytes, bytes.size() - at));
    }
    std::lock_guard<std::mutex> lock(session.mutex);
    // What came meanwhile follows.
    WriteFully(session.master, session.held_replies.data(), session.held_replies.size());
    session.held_replies.clear();
    session.hold_replies = false;
}

void MoveToBackground(Session& session) { CommandShell(session, 'b', false); }
void MoveToForeground(Session& session) { CommandShell(session, 'f', true); }

void Resize(Session& session, uint16_t columns, uint16_t rows) {
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        vterm_set_size(session.vt, rows, columns);
    }
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ioctl(session.master, TIOCSWINSZ, &size);
}

void SendSignal(Session& session, int signal_number) { kill(session.pid, signal_number); }

void HangUp(Session& session) {
    session.stop.store(true);
    if (session.pump.joinable()) session.pump.join();
    close(session.master);
    session.master = -1;
}

std::string RowText(Session& session, int row, int first, int last) {
    std::lock_guard<std::mutex> lock(session.mutex);
    std::string text;
    for (int column = first; column <= last; ++column) {
        VTermScreenCell cell;
        vterm_screen_get_cell(session.screen, VTermPos{row - 1, column - 1}, &cell);
        const uint32_t c = cell.chars[0];
        text += c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

bool WaitForText(Session& session, int row, int column, const std::string& text, int timeout_ms) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    while (NowMs() < deadline) {
        if (RowText(session, row, column, column + static_cast<int>(text.size()) - 1) == text) return true;
        usleep(2000);
    }
    return false;
}

void WaitForQuiet(Session& session, int quiet_ms, int timeout_ms) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    size_t seen = 0;
    uint64_t since = NowMs();
    while (NowMs() < deadline) {
        size_t now_size;
        {
            std::lock_guard<std::mutex> lock(session.mutex);
            now_size = session.output.size();
        }
        if (now_size != seen) {
            seen = now_size;
            since = NowMs();
        } else if (NowMs() - since >= static_cast<uint64_t>(quiet_ms)) {
            return;
        }
        usleep(1000);
    }
}

bool WaitForDelayedReplies(Session& session, int timeout_ms) {
    // Sent from here once the pump has stopped with the player's end.
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    while (!SendDueReplies(session)) {
        if (NowMs() >= deadline) return false;
        usleep(5000);
    }
    return true;
}

bool WaitForOutputContaining(Session& session, const std::string& bytes, int timeout_ms) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(session.mutex);
            if (session.output.find(bytes) != std::string::npos) return true;
        }
        if (NowMs() >= deadline) return false;
        usleep(2000);
    }
}

size_t OutputSize(Session& session) {
    std::lock_guard<std::mutex> lock(session.mutex);
    return session.output.size();
}

bool WaitForOutputBeyond(Session& session, size_t size, int timeout_ms) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
    while (OutputSize(session) <= size) {
        if (NowMs() >= deadline) return false;
        usleep(1000);
    }
    WaitForQuiet(session, 50, timeout_ms);
    return true;
}

Cell CellAt(Session& session, int row, int column) {
    std::lock_guard<std::mutex> lock(session.mutex);
    VTermScreenCell cell;
    vterm_screen_get_cell(session.screen, VTermPos{row - 1, column - 1}, &cell);
    Cell result;
    result.character = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    result.foreground_indexed = VTERM_COLOR_IS_INDEXED(&cell.fg);
    result.foreground_index = result.foreground_indexed ? cell.fg.indexed.idx : -1;
    result.default_background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    result.background_indexed = VTERM_COLOR_IS_INDEXED(&cell.bg);
    result.foreground = ToRgb(session.screen, cell.fg);
    result.background = ToRgb(session.screen, cell.bg);
    return result;
}

void CursorPosition(Session& session, int& row, int& column) {
    std::lock_guard<std::mutex> lock(session.mutex);
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(session.vt), &position);
    row = position.row + 1;
    column = position.col + 1;
}

bool CursorVisible(Session& session) {
    std::lock_guard<std::mutex> lock(session.mutex);
    return session.cursor_visible;
}

termios SettingsNow(Session& session) {
    termios now{};
    tcgetattr(session.slave, &now);
    return now;
}

std::string UnreadInput(Session& session) {
    // Non-canonical, so that a partial line counts too; echo off, so that
    // nothing is added to the output.
    termios raw = SettingsNow(session);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(session.slave, TCSANOW, &raw);
    std::string unread;
    char buffer[256];
    for (;;) {
        pollfd readable{session.slave, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) break;
        const ssize_t n = read(session.slave, buffer, sizeof buffer);
        if (n <= 0) break;
        unread.append(buffer, static_cast<size_t>(n));
    }
    return unread;
}

std::string PaletteAnswer(int slot) { return slot == 0 ? kPaletteAnswer0 : kPaletteAnswers[slot - 1]; }

bool PaletteLeftAsAnswered(const Session& session, std::string& why) {
    for (const std::string& s : session.osc)
        if (s == "104" || s == "110") {
            why = "OSC " + s + " sent";
            return false;
        }
    for (int slot = 0; slot <= 16; ++slot) {
        const std::string prefix = slot == 16 ? "10;" : "4;" + std::to_string(slot) + ";";
        std::string last;
        for (const std::string& s : session.osc)
            if (s.rfind(prefix, 0) == 0 && s.back() != '?') last = s;
        if (!last.empty() && last != prefix + PaletteAnswer(slot)) {
            why = "left as " + last;
            return false;
        }
    }
    return true;
}

int TermSignal(const Session& session) {
    return session.exited && WIFSIGNALED(session.status) ? WTERMSIG(session.status) : 0;
}

int ExitCode(const Session& session) {
    return session.exited && WIFEXITED(session.status) ? WEXITSTATUS(session.status) : -1;
}

}  // namespace pty
