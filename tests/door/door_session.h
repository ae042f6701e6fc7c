// The real door over loopback TCP: a test server accepts a connection, writes
// a DOOR32.SYS naming the accepted socket and starts mireway-door; the
// caller's side is the far terminal (tests/support), which answers the
// door's queries as a SyncTERM-like terminal does, or not at all.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "far_terminal.h"

namespace doortest {

enum class Answers { kSyncTermLike, kNothing };

struct Options {
    std::vector<std::string> arguments;  // after --door32 PATH
    int emulation = 1;
    Answers answers = Answers::kSyncTermLike;
    bool palette = true;  // the SyncTERM-like terminal says its palette can be set
    // The drop file as written; empty: a good one for the accepted socket.
    std::string drop_file;
    // Without --door32 PATH in front of the arguments.
    bool no_drop_file_argument = false;
    uint32_t read_bytes_per_second = 0;  // 0: as fast as it comes
    // The terminal's answers are held back this long from the start, as a
    // slow link delays them.
    int reply_delay_ms = 0;
    // Each answer comes this long after its query, as over a long link.
    int round_trip_ms = 0;
    // The door's send buffer and the caller's receive buffer this small
    // (0: the system's), so that what the caller does not take backs up into
    // the door soon.
    int socket_buffer_bytes = 0;
    // The test keeps a copy of the door's end of the connection, to write
    // into the caller's way as if the door had.
    bool keep_board_copy = false;
    // The caller's own default background, as OSC 11 answers it ("rgb:"
    // in four hex digits a component): what its cells in the default
    // background show. Null: libvterm's black.
    const char* default_background = nullptr;
    // How the SyncTERM-like terminal's answers go wrong on the way.
    farterm::ReplyFaults faults;
};

struct Session : farterm::Terminal {
    int client = -1;
    int server_fd = -1;   // the accepted socket's number, as the door has it
    int board_copy = -1;  // with Options::keep_board_copy
    pid_t pid = -1;
    int stderr_pipe = -1;
    std::string drop_path;
    bool exited = false;
    int status = 0;
    std::string error_output;

    ~Session();
};

void Start(Session& session, const Options& options);
// The caller hangs up: `reset` sends a TCP reset, else a plain end of file.
void HangUp(Session& session, bool reset);
bool WaitForExit(Session& session, int timeout_ms);
int ExitCode(const Session& session);  // -1 unless it exited normally

// Empty when libvterm's screen matches fixtures/<name>.screen cell by cell
// (characters everywhere, colours of glyphs, backgrounds of blanks); else
// the differences.
std::string ScreenDifference(Session& session, const std::string& fixture);

// The descriptors the door holds open.
std::vector<int> OpenDescriptors(pid_t pid);

}  // namespace doortest
