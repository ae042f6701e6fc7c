#include "pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "session_shapes.h"

namespace pty {
namespace {

// In the player's session, its own process group: takes the foreground for
// 'b' and gives it to the session's first group, the player's, for 'f'.
// SIGTTOU ignored, as a shell ignores it, so that it may set the
// foreground from the background.
[[noreturn]] void RunShellStandIn(int slave, int commands, int ready, bool hold_foreground) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    // When the player, as session leader, ends, the kernel sends SIGHUP to the foreground group,
    // which may be this one.
    signal(SIGHUP, SIG_IGN);
    // Done before the ready byte, on which the player's exec waits, so the player is in the
    // background from its first instruction.
    if (hold_foreground) tcsetpgrp(slave, getpgrp());
    const char byte = 'r';
    farterm::WriteFully(ready, &byte, 1);
    close(ready);
    char command;
    while (read(commands, &command, 1) == 1) tcsetpgrp(slave, command == 'b' ? getpgrp() : getsid(0));
    _exit(0);
}

void CommandShell(Session& session, char command, bool player_in_foreground) {
    farterm::WriteFully(session.shell_commands, &command, 1);
    const uint64_t deadline = farterm::NowMs() + 2000;
    // A process group's id is its leader's pid, so this pid can be compared with the foreground
    // group. The shell acts in its own time, hence the polling, which gives up after two seconds
    // without a report.
    const pid_t player = session.player_pid > 0 ? session.player_pid : session.pid;
    while ((tcgetpgrp(session.master) == player) != player_in_foreground && farterm::NowMs() < deadline) usleep(1000);
}

// What the pty's child needs to become the player (or the shell command
// that runs it), made ready before the fork.
struct Launch {
    const Options* options;
    const Session* session;
    // Both lists point into strings held by Start and end in a null pointer, as execve requires.
    // The fork copies the strings too, so the pointers hold in the child.
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string stdout_path;
};

[[noreturn]] void ExecPlayer(void* context) {
    const Launch& launch = *static_cast<const Launch*>(context);
    const Options& options = *launch.options;
    if (options.stdio_is_terminal) {
        for (int fd = 0; fd <= 2; ++fd) dup2(launch.session->slave, fd);
    } else {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(launch.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        close(in);
        close(out);
    }
    close(launch.session->master);
    close(launch.session->slave);
    for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
    if (options.ignore_hangup) signal(SIGHUP, SIG_IGN);
    if (options.ignore_quit) signal(SIGQUIT, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    if (options.block_hangup) sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (options.refuse_input_injection && !RefuseInputInjection()) _exit(126);
    if (options.stack_limit_bytes != 0) {
        const rlimit stack{options.stack_limit_bytes, options.stack_limit_bytes};
        if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(126);
    }
    execve(launch.argv[0], launch.argv.data(), launch.envp.data());
    _exit(127);
}

// The player and, where it has one, the session leader waiting for it,
// so that no player is left behind on the terminal.
void KillPlayer(Session& session) {
    if (session.player_pid > 0) kill(session.player_pid, SIGKILL);
    kill(session.pid, SIGKILL);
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
    farterm::Options terminal;
    terminal.columns = options.columns;
    terminal.rows = options.rows;
    if (options.answer_palette) terminal.replies.palette = farterm::kThemedPalette;
    terminal.replies.ignores_palette_sets = options.ignores_palette_sets;
    terminal.replies.max_pairs_per_set = options.max_pairs_per_set;
    terminal.replies.takes_first_pair_only = options.takes_first_pair_only;
    terminal.replies.background = options.default_background;
    terminal.replies.hold = options.hold_replies || options.hold_replies_ms > 0;
    terminal.replies.hold_ms = options.hold_replies_ms;
    terminal.replies.faults = options.faults;
    terminal.replies.synchronized_output = options.synchronized_output;
    terminal.read_bytes_per_second = options.read_bytes_per_second;
    terminal.found_text = options.found_text;
    farterm::Open(session, terminal, session.master);
    if (options.line_full_at_start) {
        session.reading_paused.store(true);
        FillLine(session);
    }

    std::vector<std::string> argument_storage;
    if (options.shell_command.empty()) {
        argument_storage.push_back(MIREWAY_PLAYER);
        for (const std::string& a : options.arguments) argument_storage.push_back(a);
    } else {
        argument_storage = {"/bin/sh", "-c", options.shell_command};
    }
    std::vector<char*> argv;
    argv.reserve(argument_storage.size() + 1);
    for (std::string& a : argument_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment_storage = options.environment;
    std::vector<char*> envp;
    envp.reserve(environment_storage.size() + 1);
    for (std::string& e : environment_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    Launch launch{&options, &session, argv, envp, options.stdout_path.empty() ? "/dev/null" : options.stdout_path};

    if (!options.typed_before_start.empty()) farterm::Send(session, options.typed_before_start);
    int commands[2] = {-1, -1};
    int report[2] = {-1, -1};
    if ((options.job_control_shell || options.own_process_group) && pipe2(commands, O_CLOEXEC) != 0) abort();
    if (options.own_process_group && pipe2(report, O_CLOEXEC) != 0) abort();
    session.pid = fork();
    if (session.pid == 0) {
        setsid();
        ioctl(session.slave, TIOCSCTTY, 0);
        if (options.own_process_group) {
            close(session.master);
            close(commands[1]);
            close(report[0]);
            LeadSession(session.slave, commands[0], report[1], ExecPlayer, &launch);
        }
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
        ExecPlayer(&launch);
    }
    if (commands[0] >= 0) close(commands[0]);
    session.shell_commands = commands[1];
    if (report[0] >= 0) {
        close(report[1]);
        pid_t player = -1;
        if (read(report[0], &player, sizeof player) != sizeof player) abort();
        close(report[0]);
        session.player_pid = player;
    }
    farterm::StartReading(session);
}

bool WaitForExit(Session& session, int timeout_ms, bool kill_if_late) {
    const uint64_t deadline = farterm::NowMs() + static_cast<uint64_t>(timeout_ms);
    while (!session.exited) {
        // Asked before the deadline is looked at, so a player that has already ended is noticed
        // even with a time-out of 0.
        const pid_t r = waitpid(session.pid, &session.status, WNOHANG);
        if (r == session.pid) {
            session.exited = true;
            break;
        }
        // The player keeps running and the terminal keeps reading, so the test may wait again.
        if (farterm::NowMs() >= deadline && !kill_if_late) return false;
        if (farterm::NowMs() >= deadline) {
            KillPlayer(session);
            waitpid(session.pid, &session.status, 0);
            session.exited = true;
            // `exited` is already set, so this only stops the reader.
            Stop(session);
            return false;
        }
        usleep(5000);
    }
    // What the player wrote last is read before the pump stops; a slow
    // reader may still have seconds of it in the line.
    farterm::WaitForQuiet(session, 50, session.read_bytes_per_second != 0 ? 30000 : 1000);
    Stop(session);
    return true;
}

bool WaitForEnd(Session& session, int timeout_ms) {
    return session.exited || farterm::WaitUntil(timeout_ms, 5000, [&] {
               session.exited = waitpid(session.pid, &session.status, WNOHANG) == session.pid;
               return session.exited;
           });
}

bool WaitForStop(Session& session, int timeout_ms) {
    const uint64_t deadline = farterm::NowMs() + static_cast<uint64_t>(timeout_ms);
    while (farterm::NowMs() < deadline) {
        int status = 0;
        // WUNTRACED reports stops as well as ends. The status goes to a local first, so
        // `session.status` is not overwritten by a mere stop.
        const pid_t r = waitpid(session.pid, &status, WNOHANG | WUNTRACED);
        if (r == session.pid && WIFSTOPPED(status)) return true;
        if (r == session.pid) {
            // This waitpid has reaped the child, so its end must be recorded here.
            session.exited = true;
            session.status = status;
            return false;
        }
        usleep(5000);
    }
    return false;
}

void Stop(Session& session) {
    farterm::StopReading(session);
    // A session never started has pid -1, and kill with -1 would signal every process the user may
    // signal.
    if (!session.exited && session.pid > 0) {
        KillPlayer(session);
        waitpid(session.pid, &session.status, 0);
        session.exited = true;
    }
}

Session::~Session() {
    Stop(*this);
    // The shell stand-in ends when its commands end.
    if (shell_commands >= 0) close(shell_commands);
    // Closed after the reader has stopped, as the descriptor's number could otherwise be reused
    // under it.
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

void MoveToBackground(Session& session) { CommandShell(session, 'b', false); }
void MoveToForeground(Session& session) { CommandShell(session, 'f', true); }

void Resize(Session& session, uint16_t columns, uint16_t rows) {
    // The far screen changes first, so what the player redraws on hearing of the new size meets a
    // screen of that size.
    farterm::ResizeScreen(session, columns, rows);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ioctl(session.master, TIOCSWINSZ, &size);
}

void SendSignal(Session& session, int signal_number) {
    kill(session.player_pid > 0 ? session.player_pid : session.pid, signal_number);
}

void HangUp(Session& session) {
    farterm::StopReading(session);
    close(session.master);
    // Keeps the destructor from closing the number again, when it may belong to another file.
    session.master = -1;
}

size_t FillLine(Session& session, size_t bytes, char byte) {
    const int line = open(ptsname(session.master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) abort();
    // Written as the player writes, without output processing: processed
    // output stops at the room the line reports, raw output only where the
    // kernel has no buffer left for it, later.
    termios found{};
    tcgetattr(line, &found);
    termios raw = found;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(line, TCSANOW, &raw);
    const std::string block(4096, byte);
    size_t written = 0;
    // The line takes a write only where the kernel can give it a buffer of
    // its size, so a line full for a large write may still take a small
    // one: the last bytes go one at a time.
    const auto write_in = [&](size_t piece) {
        while (written < bytes) {
            const ssize_t n = write(line, block.data(), std::min(piece, bytes - written));
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
    };
    // The kernel hands what the line took over to the terminal's side in
    // the background, which makes room again: full is when that side holds
    // all it can and the line still takes nothing.
    farterm::WaitUntil(2000, 5000, [&] {
        write_in(block.size());
        write_in(1);
        return written == bytes || LineReadBufferHeld(session) == LineReadBufferBytes();
    });
    write_in(block.size());
    write_in(1);
    tcsetattr(line, TCSANOW, &found);
    close(line);
    return written;
}

bool LineTakesMore(Session& session) {
    const int line = open(ptsname(session.master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) abort();
    pollfd writable{line, POLLOUT, 0};
    const bool takes = poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0;
    close(line);
    return takes;
}

size_t LineReadBufferHeld(Session& session) {
    int held = 0;
    ioctl(session.master, FIONREAD, &held);
    return static_cast<size_t>(held);
}

size_t LineReadBufferBytes() {
    static const size_t measured = [] {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) abort();
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(slave, F_SETFL, O_NONBLOCK);
        const std::string block(65536, '\0');
        while (write(slave, block.data(), block.size()) > 0) {
        }
        // The kernel hands the line's bytes over to the reader's side in
        // the background: its count stops growing once that side is full.
        int held = -1;
        int now = 0;
        farterm::WaitUntil(2000, 20000, [&] {
            const int before = held;
            ioctl(master, FIONREAD, &now);
            held = now;
            return now == before;
        });
        close(master);
        close(slave);
        return static_cast<size_t>(held);
    }();
    return measured;
}

termios SettingsNow(Session& session) {
    termios now{};
    tcgetattr(session.slave, &now);
    return now;
}

// Leaves the line non-canonical and without echo, so ExpectSettingsRestored has to be called
// before this, not after.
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
        // A tenth of a second without input counts as empty.
        if (poll(&readable, 1, 100) <= 0) break;
        const ssize_t n = read(session.slave, buffer, sizeof buffer);
        if (n <= 0) break;
        unread.append(buffer, static_cast<size_t>(n));
    }
    return unread;
}

std::string PaletteAnswer(int slot) { return farterm::kThemedPalette[slot]; }

int TermSignal(const Session& session) {
    return session.exited && WIFSIGNALED(session.status) ? WTERMSIG(session.status) : 0;
}

int ExitCode(const Session& session) {
    // Exit codes run from 0 to 255, so -1 cannot be mistaken for one; a player killed by SIGKILL
    // gives -1 here and 9 from TermSignal.
    return session.exited && WIFEXITED(session.status) ? WEXITSTATUS(session.status) : -1;
}

}  // namespace pty
