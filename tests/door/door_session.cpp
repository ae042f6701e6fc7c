#include "door_session.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace doortest {
namespace {

void WriteFully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// Called with the session's mutex held, from the pump.
void Answer(Session& session, const char* bytes, size_t length) {
    if (session.answers != Answers::kSyncTermLike || session.closed.load()) return;
    if (NowNs() < session.replies_held_until_ns)
        session.held_replies.append(bytes, length);
    else
        WriteFully(session.client, bytes, length);
}

void OnOutput(const char* bytes, size_t length, void* user) { Answer(*static_cast<Session*>(user), bytes, length); }

// What libvterm does not answer itself, answered as SyncTERM does: the
// feature report (2: the palette can be set) and the palette query. Looked
// for in the bytes themselves, as a slow line splits them anywhere.
void AnswerQueries(Session& session, size_t from) {
    const std::string& output = session.output;
    const size_t scan_from = from < 8 ? 0 : from - 8;
    for (size_t at = output.find("\x1b[<c", scan_from); at != std::string::npos; at = output.find("\x1b[<c", at + 1)) {
        if (at + 4 <= from) continue;
        const std::string answer = session.palette ? "\x1b[<0;2;3;4;5;6;7c" : "\x1b[<0;3;4;5;6;7c";
        Answer(session, answer.data(), answer.size());
    }
    for (size_t at = output.find("\x1b]4;1;?", scan_from); at != std::string::npos;
         at = output.find("\x1b]4;1;?", at + 1)) {
        if (at + 7 <= from || !session.palette) continue;
        const std::string answer = "\x1b]4;1;rgb:aaaa/0000/0000\x1b\\";
        Answer(session, answer.data(), answer.size());
    }
}

void Pump(Session* session) {
    char buffer[65536];
    uint64_t allowed_start_ns = NowNs();
    uint64_t taken = 0;
    while (!session->stop.load()) {
        if (!session->held_replies.empty() && NowNs() >= session->replies_held_until_ns) {
            std::lock_guard<std::mutex> lock(session->mutex);
            WriteFully(session->client, session->held_replies.data(), session->held_replies.size());
            session->held_replies.clear();
        }
        pollfd readable{session->client, POLLIN, 0};
        if (poll(&readable, 1, 10) <= 0) continue;
        size_t want = sizeof buffer;
        if (session->read_bytes_per_second != 0) {
            // A slow line: bytes are taken at the given rate, no faster.
            const uint64_t allowed = (NowNs() - allowed_start_ns) * session->read_bytes_per_second / 1000000000ull;
            if (allowed <= taken) {
                usleep(2000);
                continue;
            }
            want = std::min<uint64_t>(want, allowed - taken);
        }
        const ssize_t n = recv(session->client, buffer, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            session->closed.store(true);
            usleep(5000);
            continue;
        }
        taken += static_cast<uint64_t>(n);
        std::lock_guard<std::mutex> lock(session->mutex);
        const size_t from = session->output.size();
        session->output.append(buffer, static_cast<size_t>(n));
        session->last_byte_ns = NowNs();
        vterm_input_write(session->vt, buffer, static_cast<size_t>(n));
        AnswerQueries(*session, from);
    }
}

std::string TempDropPath() {
    char path[] = "/tmp/mireway-door-test-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    return path;
}

// Text colour (VGA order) from libvterm's ANSI index and bold.
int TextColour(const VTermColor& colour, bool bold, int fallback) {
    static const int kVgaOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
    int index = colour.indexed.idx & 15;
    if (bold && index < 8) index += 8;
    return kVgaOfAnsi[index];
}

}  // namespace

uint64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void Start(Session& session, const Options& options) {
    session.answers = options.answers;
    session.palette = options.palette;
    session.read_bytes_per_second = options.read_bytes_per_second;
    session.replies_held_until_ns = NowNs() + static_cast<uint64_t>(options.reply_delay_ms) * 1000000ull;

    // Every descriptor of the test's own is close-on-exec, so the door gets
    // only what it is handed.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        perror("listen");
        abort();
    }
    session.client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(session.client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        perror("connect");
        abort();
    }
    session.server_fd = accept(listener, nullptr, nullptr);  // inherited by the door
    close(listener);

    session.drop_path = TempDropPath();
    std::string drop = options.drop_file;
    if (drop.empty())
        drop = "2\r\n" + std::to_string(session.server_fd) + "\r\n38400\r\nTest Board\r\n17\r\nAda Secret\r\n" +
               "ada_alias\r\n20\r\n45\r\n" + std::to_string(options.emulation) + "\r\n1\r\n";
    std::ofstream(session.drop_path, std::ios::binary) << drop;

    session.vt = vterm_new(25, 80);
    vterm_set_utf8(session.vt, 0);
    vterm_output_set_callback(session.vt, OnOutput, &session);
    session.screen = vterm_obtain_screen(session.vt);
    vterm_screen_reset(session.screen, 1);

    std::vector<std::string> arguments = {MIREWAY_DOOR};
    if (!options.no_drop_file_argument) {
        arguments.push_back("--door32");
        arguments.push_back(session.drop_path);
    }
    for (const std::string& a : options.arguments) arguments.push_back(a);
    std::vector<char*> argv;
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
        if (null > 2) close(null);
        // Whatever the test itself inherited stays behind too, so that every
        // descriptor the door holds beyond these is one it opened.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != session.server_fd) close(fd);
        for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(error_pipe[1]);
    session.stderr_pipe = error_pipe[0];
    // The door holds the connection now; the server keeps no copy of it, so
    // the connection ends when the door does.
    close(session.server_fd);
    session.pump = std::thread(Pump, &session);
}

void Send(Session& session, const std::string& bytes) { WriteFully(session.client, bytes.data(), bytes.size()); }

void HangUp(Session& session, bool reset) {
    if (reset) {
        linger abort_on_close{1, 0};
        setsockopt(session.client, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        session.stop.store(true);
        if (session.pump.joinable()) session.pump.join();
        close(session.client);
        session.client = -1;
    } else {
        shutdown(session.client, SHUT_WR);
    }
}

bool WaitForExit(Session& session, int timeout_ms) {
    const uint64_t deadline = NowNs() + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    bool in_time = true;
    while (!session.exited) {
        if (waitpid(session.pid, &session.status, WNOHANG) == session.pid) {
            session.exited = true;
            break;
        }
        if (NowNs() >= deadline) {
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
    if (session.client >= 0) {
        const uint64_t drain_deadline = NowNs() + 3000000000ull;
        while (!session.closed.load() && NowNs() < drain_deadline) usleep(2000);
    }
    session.stop.store(true);
    if (session.pump.joinable()) session.pump.join();
    return in_time;
}

int ExitCode(const Session& session) {
    return session.exited && WIFEXITED(session.status) ? WEXITSTATUS(session.status) : -1;
}

Session::~Session() {
    if (!exited && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    stop.store(true);
    if (pump.joinable()) pump.join();
    if (vt != nullptr) vterm_free(vt);
    if (client >= 0) close(client);
    if (stderr_pipe >= 0) close(stderr_pipe);
    if (!drop_path.empty()) unlink(drop_path.c_str());
}

std::string RowText(Session& session, int row, int first, int last) {
    std::lock_guard<std::mutex> lock(session.mutex);
    std::string text;
    for (int column = first; column <= last; ++column) {
        VTermScreenCell cell;
        vterm_screen_get_cell(session.screen, VTermPos{row - 1, column - 1}, &cell);
        const uint32_t c = cell.chars[0];
        text += c == 0 ? ' ' : c < 0x100 ? static_cast<char>(c) : '?';
    }
    return text;
}

bool WaitForText(Session& session, int row, int column, const std::string& text, int timeout_ms) {
    const uint64_t deadline = NowNs() + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    for (;;) {
        if (RowText(session, row, column, column + static_cast<int>(text.size()) - 1) == text) return true;
        if (NowNs() >= deadline) return false;
        usleep(2000);
    }
}

bool WaitForOutput(Session& session, const std::string& bytes, int timeout_ms) {
    const uint64_t deadline = NowNs() + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    while (NowNs() < deadline) {
        if (Output(session).find(bytes) != std::string::npos) return true;
        usleep(2000);
    }
    return false;
}

void WaitForQuiet(Session& session, int quiet_ms, int timeout_ms) {
    const uint64_t deadline = NowNs() + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    size_t seen = OutputSize(session);
    uint64_t since = NowNs();
    while (NowNs() < deadline) {
        const size_t now = OutputSize(session);
        if (now != seen) {
            seen = now;
            since = NowNs();
        } else if (NowNs() - since >= static_cast<uint64_t>(quiet_ms) * 1000000ull) {
            return;
        }
        usleep(1000);
    }
}

size_t OutputSize(Session& session) {
    std::lock_guard<std::mutex> lock(session.mutex);
    return session.output.size();
}

std::string Output(Session& session) {
    std::lock_guard<std::mutex> lock(session.mutex);
    return session.output;
}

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
            const int attribute = std::stoi(lines[25 + static_cast<size_t>(row)].substr(column * 2, 2), nullptr, 16);
            VTermScreenCell cell;
            vterm_screen_get_cell(session.screen, VTermPos{row, column}, &cell);
            const char actual_char = cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
            const int background = TextColour(cell.bg, false, 0) & 7;
            const int foreground = TextColour(cell.fg, cell.attrs.bold != 0, 7);
            const bool blank = expected_char == ' ';
            const bool same = actual_char == expected_char && background == ((attribute >> 4) & 7) &&
                              (blank || foreground == (attribute & 15));
            if (!same && ++count <= 10)
                differences << "row " << row + 1 << " column " << column + 1 << ": expected '" << expected_char
                            << "' in " << std::hex << attribute << ", got '" << actual_char << "' in "
                            << (background * 16 + foreground) << std::dec << "\n";
        }
    }
    if (count > 10) differences << "... " << count << " cells differ\n";
    return differences.str();
}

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
