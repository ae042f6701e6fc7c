// The door's start: the command line and the drop file checked before a
// byte reaches the caller, the connection set up, the caller's terminal
// asked what it can do, and the show begun.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "console/emulated/ansi/escapes.h"
#include "console/emulated/ansi/render_ansi_bbs.h"
#include "console/emulated/hosts/door/door_state.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/command_line.h"
#include "console/emulated/posix/file_kind.h"
#include "console/emulated/posix/raw_tty.h"
#include "presentation/presentation.h"

namespace door {
namespace {

// How long the caller's terminal may take to answer the start-up queries.
// The cursor report goes last and every ANSI terminal answers it, so the wait
// usually ends with it, long before this, the moment it is read.
constexpr posix::Duration kQueryTimeout = posix::milliseconds(500);

[[noreturn]] void Fail(const std::string& message) {
    fprintf(stderr, "%s\n", message.c_str());
    exit(1);
}

// Opened without blocking (a FIFO with no writer would hold the node) and
// read only if it is a regular file, only up to kDropFileBytesMax; only the
// lines the door needs are kept.
DropFileResult ReadDropFile(const std::string& path) {
    const std::string name = "mireway-door: drop file " + path;
    const char* not_a_file = nullptr;
    const int fd = posix::OpenRegularFile(path.c_str(), not_a_file);
    if (not_a_file != nullptr) Fail(name + " " + not_a_file);
    if (fd < 0) Fail("mireway-door: cannot read drop file " + path + ": " + strerror(errno));
    DropFileReader reader;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Fail("mireway-door: cannot read drop file " + path + ": " + strerror(errno));
        if (count == 0 || !FeedDropFile(reader, buffer, static_cast<size_t>(count))) break;
    }
    close(fd);
    if (DropFileTooLong(reader)) Fail(name + " " + DropFileTooLongProblem());
    return FinishDropFile(reader);
}

const char* SocketTypeName(int type) {
    switch (type) {
        case SOCK_DGRAM: return "a datagram socket";
        case SOCK_SEQPACKET: return "a sequenced-packet socket";
        case SOCK_RAW: return "a raw socket";
        default: return "a socket of another type";
    }
}

void CheckSocket(int fd) {
    struct stat status;
    const std::string name = "mireway-door: drop file: line 2: descriptor " + std::to_string(fd);
    if (fstat(fd, &status) != 0) Fail(name + " is not open");
    if (!S_ISSOCK(status.st_mode)) Fail(name + " is not a socket");
    int type = 0;
    socklen_t type_length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0) Fail(name + " is not a usable socket");
    // A caller's connection is a byte stream; a datagram socket loses and
    // reorders what the show sends.
    if (type != SOCK_STREAM) Fail(name + " is " + SocketTypeName(type) + ", not a stream socket");
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) Fail(name + " is not a connected socket");
}

bool IsSocket(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

void CheckOpen(int fd, const char* what) {
    struct stat status;
    if (fstat(fd, &status) != 0) Fail(std::string("mireway-door: no ") + what + " to talk to the caller through");
}

// A caller on a terminal (the door run by hand, or over a serial line) has
// it in raw mode, as the player has its own.
void TakeTerminal(int fd) {
    // Only a character device can be a terminal; a socket or a pipe is not
    // even asked.
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return;
    if (!isatty(fd) || tcgetattr(fd, &g_door.saved_settings) != 0) return;
    // A fault puts back what the way out would: the settings as found.
    posix::PrepareFaultRestore(fd, g_door.saved_settings, "", 0);
    posix::EnterRawMode(fd, g_door.saved_settings);
    g_door.raw_mode = true;
}

void SetUpConnection(const DoorOptions& options) {
    if (options.connection == Connection::kDropFile) {
        const DropFileResult parsed = ReadDropFile(options.drop_file_path);
        if (parsed.exit_code != 0) Fail(parsed.message);
        if (parsed.drop_file.comm_type == CommType::kTelnet) {
            CheckSocket(parsed.drop_file.socket_fd);
            g_door.input_fd = g_door.output_fd = parsed.drop_file.socket_fd;
            // The board hands the socket over as telnet sees it.
            g_door.telnet_input = true;
        }
        g_door.plain = parsed.drop_file.emulation == 0;
    }
    if (g_door.input_fd < 0) {
        CheckOpen(STDIN_FILENO, "standard input");
        CheckOpen(STDOUT_FILENO, "standard output");
        g_door.input_fd = STDIN_FILENO;
        g_door.output_fd = STDOUT_FILENO;
    }
    if (options.telnet_server) g_door.telnet_input = true;
    ResetTelnetFilter(g_door.telnet, options.telnet_server);
    g_door.input_socket = IsSocket(g_door.input_fd);
    const bool output_socket = IsSocket(g_door.output_fd);
    TakeTerminal(g_door.input_fd);
    if (!output_socket) {
        g_door.saved_output_flags = fcntl(g_door.output_fd, F_GETFL);
        if (g_door.saved_output_flags >= 0) {
            posix::PrepareFaultFlagsRestore(g_door.output_fd, g_door.saved_output_flags);
            fcntl(g_door.output_fd, F_SETFL, g_door.saved_output_flags | O_NONBLOCK);
        }
    }
    const posix::Duration per_byte = LinePerByte(options.bits_per_second);
    // The caller's status reports count once the start-up's request is
    // answered.
    line::StartOutputFlow(g_door.flow, g_door.output_fd,
                          output_socket ? line::WriteCall::kSend : line::WriteCall::kWrite, false, per_byte);
}

// The caller's palette is taken to be the PC's own colours, which such
// terminals show by default.
void AssumeDefaultPalette() {
    for (uint8_t colour = 0; colour < 16; ++colour)
        g_door.palette_sent[terminal::AnsiIndexOfTextColour(colour)] = emu::TextColour(colour);
}

// Asks whether the palette can be set (OSC 4 query, the feature report),
// whether status requests are answered, and where the cursor stands; the
// cursor report closes the batch.
void QueryTerminal() {
    std::string queries = terminal::kPaletteEntryOneQuery;
    queries += terminal::kBbsFeatureRequest;
    queries += terminal::kStatusRequest;
    queries += terminal::kCursorPositionRequest;
    QueueOutput(g_door.flow, queries);
    g_door.query_bytes = queries.size();
    g_door.expected.cursor_report_expected = true;
    g_door.queries_sent = posix::Now();
    ServiceLine(g_door.queries_sent + kQueryTimeout, LineWait::kStartAnswers);
    g_door.start_unanswered = g_door.expected.cursor_report_expected;
    // A slow line's report still comes and is taken as one, until the
    // caller is given up on (TakeInputByte).
}

}  // namespace

void DoorMain(int argc, char** argv) {
    // SIGTERM and SIGHUP are how a board ends a door: Ctrl-Break, so the show
    // ends its own way. A fault (a stack overflow too) puts back what the
    // way out would: a terminal's settings, the output's flags.
    posix::InstallSignalHandlers(
        {.job_control = false, .fatal_signals_caught = false, .faults_restore_terminal = true});
    const ArgumentsResult arguments = ParseDoorArguments(argc, argv);
    if (arguments.exit_code != 0) {
        fprintf(stderr, "%s\n", arguments.message.c_str());
        exit(arguments.exit_code);
    }
    g_door.options = arguments.options;
    SetUpConnection(g_door.options);

    emu::PowerOn();
    emu::ResetRunTime();
    terminal::ResetDecoder(g_door.decoder);
    AssumeDefaultPalette();
    if (g_door.options.telnet_server) {
        const char negotiation[] = {char(kIac), char(kWill), char(kOptionEcho),
                                    char(kIac), char(kWill), char(kOptionSuppressGoAhead)};
        QueueOutput(g_door.flow, negotiation, sizeof negotiation);
    }
    if (!g_door.plain) QueryTerminal();
    // The stats count what the show sends, not the start-up's queries.
    g_door.figures.stats.palette_mode = g_door.palette_settable;

    // The door's own options are not the show's: only its switch goes on.
    if (g_door.options.identify) g_door.command_tail = "/#";
    g_door.program_path = posix::OwnPath("/proc/self/exe");
    emu::SetCommandLine(g_door.command_tail.data(), g_door.command_tail.size(), g_door.program_path.c_str());

    if (g_door.cursor_reported) {
        const auto clamp = [](uint16_t value, uint8_t max) {
            return static_cast<uint8_t>((value < 1 ? 1 : value > max ? max : value) - 1);
        };
        emu::g_machine.cursor_column = clamp(g_door.cursor_column, emu::kColumns);
        emu::g_machine.cursor_row = clamp(g_door.cursor_row, emu::kRows);
    }
    const bool cp437 = g_door.options.encoding == GlyphEncoding::kCp437;
    if (g_door.plain)
        plain::StartPlainView(g_door.plain_view, emu::g_machine, cp437);
    else
        terminal::StartAnsiBbsView(g_door.view, emu::g_machine, terminal::AnsiBbsCapabilities(cp437),
                                   g_door.palette_settable);
    g_door.epoch = posix::Now();
    RunBoardAd();
}

}  // namespace door
