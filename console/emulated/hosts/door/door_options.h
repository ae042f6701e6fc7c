// The door's command line and the DOOR32.SYS drop file, read into plain
// settings by pure functions, so every bad input is found before anything
// reaches the caller.
#pragma once

#include <stdint.h>

#include <string>

namespace door {

enum class Connection : uint8_t { kNone, kDropFile, kStandardIo };
enum class GlyphEncoding : uint8_t { kCp437, kUtf8 };

struct DoorOptions {
    Connection connection = Connection::kNone;
    std::string drop_file_path;
    bool telnet_server = false;  // we are the telnet server end: negotiate
    GlyphEncoding encoding = GlyphEncoding::kCp437;
    uint32_t key_timeout_s = 0;    // 0: the panel waits as long as the caller takes
    uint32_t bits_per_second = 0;  // 0: unpaced
    bool identify = false;         // the last argument is the switch
};

// Exit code 2 and the problem with a pointer to --help (no final line end)
// on a bad command line; 0 and the options otherwise. --help or --version
// gives exit code 0 and the text for standard output in `information`.
struct ArgumentsResult {
    int exit_code = 0;
    std::string message;
    std::string information;
    DoorOptions options;
};
ArgumentsResult ParseDoorArguments(int argc, const char* const* argv);

// What the door reads of a drop file. The user's names (lines 6 and 7) are
// never read into it, so nothing can show or log them.
enum class CommType : uint8_t { kLocal = 0, kSerial = 1, kTelnet = 2 };
struct DropFile {
    CommType comm_type = CommType::kLocal;
    int socket_fd = -1;      // line 2, for telnet
    uint32_t emulation = 0;  // line 10: 0 plain text, 1 and above ANSI
};

// Exit code 1 and one line on a drop file the door cannot use. The message
// names line numbers only, never a line's content.
struct DropFileResult {
    int exit_code = 0;
    std::string message;
    DropFile drop_file;
};
DropFileResult ParseDropFile(const std::string& text);

}  // namespace door
