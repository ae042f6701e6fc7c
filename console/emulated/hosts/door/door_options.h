// The door's command line and the DOOR32.SYS drop file, read into plain
// settings by pure functions, so every bad input is found before anything
// reaches the caller.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/posix/clock.h"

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

// How long one byte takes on a line of `bits_per_second` (zero: unpaced):
// ten bits, as a serial line sends a start bit, eight data bits and a stop
// bit.
posix::Duration LinePerByte(uint32_t bits_per_second);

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

// The longest line the door takes on the lines it reads: a DOOR32.SYS line
// is a number or a name, never this long.
constexpr size_t kDropFileLineMax = 255;

// The most the door reads of a drop file: the lines it uses and the ones
// before them, which in a DOOR32.SYS are numbers and names, never this long
// together. A longer file is refused, not read to its end (a sparse file of
// gigabytes would take the door minutes).
constexpr size_t kDropFileBytesMax = size_t{64} * 1024;

// A drop file read piece by piece: only the lines the door needs are kept
// (each cut at just over kDropFileLineMax, which is refused), every other
// line is counted and skipped, and the reading stops once the last needed
// line is complete, or past kDropFileBytesMax, which is refused.
struct DropFileReader {
    std::string needed[3];  // lines 1, 2 and 10
    size_t complete_lines = 0;
    bool in_line = false;      // bytes of a line not ended yet have come
    size_t too_long_line = 0;  // the first needed line over the limit; 0: none
    size_t bytes_taken = 0;    // of the file, up to kDropFileBytesMax + 1
};
// The reader went past kDropFileBytesMax with line 10 still unread.
inline bool DropFileTooLong(const DropFileReader& reader) { return reader.bytes_taken > kDropFileBytesMax; }
// What such a file is refused with, after its name.
std::string DropFileTooLongProblem();
// False once nothing more is needed.
bool FeedDropFile(DropFileReader& reader, const char* bytes, size_t length);
DropFileResult FinishDropFile(const DropFileReader& reader);

}  // namespace door
