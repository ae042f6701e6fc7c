/*
 * Runs the door program as a child process on one end of a loopback connection, while the test
 * holds the other end and keeps a terminal screen from what arrives. Start builds the connection,
 * the drop file and the child; WaitForExit reaps the child, collects its error output and stops
 * the reading. ExitCode then has a status to give, and ScreenDifference a finished screen to
 * compare with a fixture. The Session carries the process, descriptors and drop file between these
 * calls, and its destructor releases what is left.
 */
#include "door_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace doortest {
namespace {

// mkstemp creates the file, so the name is taken at once; Start writes it by name and the
// Session's destructor unlinks it.
std::string TempDropPath() {
    char path[] = "/tmp/mireway-door-test-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    return path;
}

// Text colour (VGA order) from libvterm's ANSI index and bold.
int TextColour(const VTermColor& colour, bool bold, int fallback) {
    // The two orders swap the red and blue bits: ANSI 1 (red) is VGA 4. Bold adds 8 first, so bold
    // red goes 1, 9, 12.
    static const int kVgaOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
    int index = colour.indexed.idx & 15;
    if (bold && index < 8) index += 8;
    return kVgaOfAnsi[index];
}

}  // namespace

void Start(Session& session, const Options& options) {
    // Every descriptor of the test's own is close-on-exec, so the door gets
    // only what it is handed.
    farterm::ConnectOverLoopback(session.client, session.server_fd, options.socket_buffer_bytes);

    session.drop_path = TempDropPath();
    std::string drop = options.drop_file;
    if (drop.empty())
        drop = "2\r\n" + std::to_string(session.server_fd) + "\r\n38400\r\nTest Board\r\n17\r\nAda Secret\r\n" +
               "ada_alias\r\n20\r\n45\r\n" + std::to_string(options.emulation) + "\r\n1\r\n";
    std::ofstream(session.drop_path, std::ios::binary) << drop;

    farterm::Options terminal;
    terminal.utf8 = false;  // CP437, a byte a character
    if (options.answers == Answers::kSyncTermLike) {
        if (options.palette) terminal.replies.palette = farterm::kPcPalette;
        terminal.replies.feature_report = true;
    } else {
        terminal.replies.terminal_reports = false;
    }
    terminal.replies.faults = options.faults;
    terminal.replies.background = options.default_background;
    terminal.replies.hold = options.reply_delay_ms > 0;
    terminal.replies.hold_ms = options.reply_delay_ms;
    terminal.replies.faults.round_trip_ms = options.round_trip_ms;
    terminal.read_bytes_per_second = options.read_bytes_per_second;
    farterm::Open(session, terminal, session.client);

    std::vector<std::string> arguments = {MIREWAY_DOOR};
    if (!options.no_drop_file_argument) {
        arguments.push_back("--door32");
        arguments.push_back(session.drop_path);
    }
    for (const std::string& a : options.arguments) arguments.push_back(a);
    // These pointers lead into the strings of arguments, which must not change until execv. Both
    // are built before the fork, so the child allocates nothing; tests start sessions from several
    // threads.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) abort();
    session.pid = fork();
    if (session.pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(error_pipe[1], 2);
        // If the test ran with a standard descriptor closed, open may have returned 0, 1 or 2,
        // which must stay open.
        if (null > 2) close(null);
        // Whatever the test itself inherited stays behind too, so that every
        // descriptor the door holds beyond these is one it opened.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != session.server_fd) close(fd);
        // Ignored signals and the blocked mask survive execv, so both are reset here.
        for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        // _exit runs none of the test's exit handlers and flushes none of its copied buffers. A
        // failed execv shows as exit code 127.
        _exit(127);
    }
    // While this write end stays open, the read loop in WaitForExit would never see the end of the
    // pipe.
    close(error_pipe[1]);
    session.stderr_pipe = error_pipe[0];
    // The door holds the connection now; the server keeps no copy of it
    // (but the one a test asks for, closed before the door ends), so the
    // connection ends when the door does.
    if (options.keep_board_copy) session.board_copy = fcntl(session.server_fd, F_DUPFD_CLOEXEC, 0);
    close(session.server_fd);
    farterm::StartReading(session);
}

// With reset, a zero linger time makes close drop the connection with a reset; reading stops
// first, and -1 keeps later calls off the closed descriptor. Otherwise just the sending side
// shuts, so the door's output can still arrive.
void HangUp(Session& session, bool reset) {
    if (reset) {
        linger abort_on_close{1, 0};
        setsockopt(session.client, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        farterm::StopReading(session);
        close(session.client);
        session.client = -1;
    } else {
        shutdown(session.client, SHUT_WR);
    }
}

// Polls every 2 ms and kills the door at the deadline, returning false. A repeated call skips the
// wait and returns true, so the first result is the one that tells of a timeout.
bool WaitForExit(Session& session, int timeout_ms) {
    const uint64_t deadline = farterm::NowMs() + static_cast<uint64_t>(timeout_ms);
    bool in_time = true;
    while (!session.exited) {
        if (waitpid(session.pid, &session.status, WNOHANG) == session.pid) {
            session.exited = true;
            break;
        }
        if (farterm::NowMs() >= deadline) {
            kill(session.pid, SIGKILL);
            waitpid(session.pid, &session.status, 0);
            session.exited = true;
            in_time = false;
        }
        usleep(2000);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(session.stderr_pipe, buffer, sizeof buffer)) > 0)
        session.error_output.append(buffer, static_cast<size_t>(n));
    // What the door sent last is read before the pump stops.
    if (session.client >= 0) farterm::WaitForClosed(session, 3000);
    farterm::StopReading(session);
    return in_time;
}

// Gives -1 while the door is not yet reaped and when a signal ended it, the timeout's SIGKILL
// included.
int ExitCode(const Session& session) {
    return session.exited && WIFEXITED(session.status) ? WEXITSTATUS(session.status) : -1;
}

Session::~Session() {
    // Once reaped, the pid may belong to another process, so it is signalled only before that.
    if (!exited && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    farterm::StopReading(*this);
    if (client >= 0) close(client);
    if (stderr_pipe >= 0) close(stderr_pipe);
    if (board_copy >= 0) close(board_copy);
    if (!drop_path.empty()) unlink(drop_path.c_str());
}

// Empty means equal. Without its # lines, a fixture has 25 rows of text, each after one leading
// character, then 25 rows of attributes, two hex digits a cell.
std::string ScreenDifference(Session& session, const std::string& fixture) {
    std::ifstream file(std::string(MIREWAY_FIXTURES) + "/" + fixture + ".screen");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (line.empty() || line[0] != '#') lines.push_back(line);
    if (lines.size() < 50) return "fixture " + fixture + " missing or short";
    std::ostringstream differences;
    int count = 0;
    std::lock_guard<std::mutex> lock(session.mutex);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const char expected_char = lines[static_cast<size_t>(row)][static_cast<size_t>(column) + 1];
            // For example, 4e is background 4 and text colour 14. The top bit is masked off below,
            // so ce expects the same background.
            const int attribute =
                std::stoi(lines[25 + static_cast<size_t>(row)].substr(static_cast<size_t>(column) * 2, 2), nullptr, 16);
            VTermScreenCell cell;
            vterm_screen_get_cell(session.screen, VTermPos{row, column}, &cell);
            const char actual_char = cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
            const int background = TextColour(cell.bg, false, 0) & 7;
            const int foreground = TextColour(cell.fg, cell.attrs.bold != 0, 7);
            // A space shows no text colour, so only its background has to match.
            const bool blank = expected_char == ' ';
            const bool same = actual_char == expected_char && background == ((attribute >> 4) & 7) &&
                              (blank || foreground == (attribute & 15));
            // Counting goes on past the ten cells described, for the total below.
            if (!same && ++count <= 10)
                differences << "row " << row + 1 << " column " << column + 1 << ": expected '" << expected_char
                            << "' in " << std::hex << attribute << ", got '" << actual_char << "' in "
                            << (background * 16 + foreground) << std::dec << "\n";
        }
    }
    if (count > 10) differences << "... " << count << " cells differ\n";
    return differences.str();
}

// Lists the process's descriptors from /proc in ascending order; empty when that directory can't
// be opened.
std::vector<int> OpenDescriptors(pid_t pid) {
    std::vector<int> fds;
    const std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return fds;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') fds.push_back(atoi(entry->d_name));
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

}  // namespace doortest
