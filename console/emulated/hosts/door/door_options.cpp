// Reading the door's command line and its drop file.
#include "console/emulated/hosts/door/door_options.h"

#include <string.h>

#include "console/emulated/about/about.h"

namespace door {
namespace {

// Turns the argument list and the drop file's bytes into plain result structs; a problem comes
// back as an exit code and a message, and the caller does the printing, the exiting and the file
// reading. ParseDoorArguments makes one pass from left to right and returns at the first problem.
// A drop file goes through FeedDropFile in pieces of whatever size, with all progress held in the
// caller's DropFileReader, and FinishDropFile must come after the last piece to judge what was
// gathered. ParseDropFile does both for text already in memory.
constexpr const char* kHelp =
    "Usage: mireway-door (--door32 PATH | --stdio) [OPTION]... [/#]\n"
    "Plays the mireway board ad to a caller of a board, over the caller's\n"
    "connection, for an ANSI-BBS terminal or as plain text.\n"
    "\n"
    "  --door32 PATH          PATH is the board's DOOR32.SYS drop file for this call\n"
    "  --stdio                standard input and output are the caller's connection\n"
    "  --telnet               be the telnet server end: offer ECHO and SUPPRESS-GO-AHEAD\n"
    "  --cp437                send the glyphs in the PC character set (the default)\n"
    "  --utf8                 send the glyphs in UTF-8\n"
    "  --key-timeout SECONDS  end the panel's wait after SECONDS (1 to 86400)\n"
    "  --bps N                pace the output to N bits per second, as a modem would\n"
    "  --help                 print this help and exit\n"
    "  --version              print the version and exit\n"
    "  /#                     (the last argument) the identification line first\n"
    "\n"
    "Exit status: 0 at the end of the show; 255 after a break or a hang-up;\n"
    "1 for a drop file or socket the door cannot use; 2 for a bad command line.\n"
    "The manual: mireway-door(1).\n";

// Decimal digits only, no sign, no blanks; false past `max`.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t& value) {
    // Ten digits hold the largest uint32_t, 4294967295, and keep the 64-bit sum far from overflow.
    // Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > max) return false;
    // Reached only with a result within `max`, so the cast loses nothing; on failure `value` keeps
    // what it had.
    value = static_cast<uint32_t>(result);
    return true;
}

ArgumentsResult Usage(const std::string& problem) {
    // A fresh result, so options read before the problem are not passed on.
    ArgumentsResult result;
    result.exit_code = 2;
    result.message = about::BadCommandLine("mireway-door", problem);
    return result;
}

// What the door prints for --help and --version instead of playing.
ArgumentsResult Information(const std::string& option) {
    ArgumentsResult result;
    result.information = option == "--help" ? kHelp : about::VersionLine("mireway-door");
    return result;
}

// A drop file's line with its line end and surrounding blanks taken off.
std::string Trimmed(const std::string& line) {
    size_t first = 0;
    size_t last = line.size();
    while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
    while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t' || line[last - 1] == '\r')) --last;
    // A line of blanks alone leaves first equal to last and gives an empty string, which
    // ParseNumber refuses.
    return line.substr(first, last - first);
}

DropFileResult DropFileError(const std::string& problem) {
    DropFileResult result;
    result.exit_code = 1;
    result.message = "mireway-door: drop file: " + problem;
    return result;
}

}  // namespace

posix::Duration LinePerByte(uint32_t bits_per_second) {
    if (bits_per_second == 0) return posix::Duration::zero();
    // Converted to Duration before dividing, since whole seconds would come out as zero for rates
    // above 10. At 2400 bits per second a byte takes about 4.17 ms.
    return posix::Duration(posix::seconds(10)) / bits_per_second;
}

ArgumentsResult ParseDoorArguments(int argc, const char* const* argv) {
    ArgumentsResult result;
    DoorOptions& options = result.options;
    bool encoding_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Says only that another argument follows, not that it looks like a value: "--door32
        // --stdio" takes "--stdio" as the path.
        const bool has_value = i + 1 < argc;
        // Anywhere but last, "/#" falls through to the final branch and is refused, unless an
        // option before it takes it as its value.
        if (argument == "/#" && i == argc - 1) {
            options.identify = true;
        } else if (argument == "--door32" || argument == "--stdio") {
            if (options.connection != Connection::kNone) return Usage("give one of --door32 and --stdio, once");
            if (argument == "--stdio") {
                options.connection = Connection::kStandardIo;
                continue;
            }
            if (!has_value) return Usage("--door32 needs the drop file's path");
            options.connection = Connection::kDropFile;
            options.drop_file_path = argv[++i];
        } else if (argument == "--help" || argument == "--version") {
            // Returns at once, so what follows goes unchecked, while an earlier problem still
            // wins: "--bps 5 --help" is a usage error.
            return Information(argument);
        } else if (argument == "--telnet") {
            options.telnet_server = true;
        } else if (argument == "--cp437" || argument == "--utf8") {
            const GlyphEncoding encoding = argument == "--utf8" ? GlyphEncoding::kUtf8 : GlyphEncoding::kCp437;
            // Repeating the same encoding is allowed. The flag is needed because the default is
            // already kCp437, and without it a lone --utf8 would seem to contradict it.
            if (encoding_given && encoding != options.encoding) return Usage("give one of --cp437 and --utf8");
            encoding_given = true;
            options.encoding = encoding;
        } else if (argument == "--key-timeout") {
            // A day at most: longer is no time-out at all for a node.
            if (!has_value || !ParseNumber(argv[++i], 86400, options.key_timeout_s) || options.key_timeout_s == 0)
                return Usage("--key-timeout needs a whole number of seconds from 1 to 86400");
        } else if (argument == "--bps") {
            // The has_value test must come first, as it keeps ++i inside argv. The bounds give
            // LinePerByte one second a byte at 10 and 100 ns at 100000000.
            if (!has_value || !ParseNumber(argv[++i], 100000000, options.bits_per_second) ||
                options.bits_per_second < 10)
                return Usage("--bps needs a whole number of bits per second from 10 up");
        } else {
            // The size test sends an empty argument and a lone "-" to the "unexpected argument"
            // message.
            return Usage(argument.size() > 1 && argument[0] == '-' ? about::UnknownOption(argument)
                                                                   : "unexpected argument " + argument);
        }
    }
    // Checked only after the loop, because the connection option may stand anywhere among the
    // others.
    if (options.connection == Connection::kNone) return Usage("give --door32 PATH or --stdio");
    return result;
}

namespace {

// Lines 1 (comm type), 2 (handle) and 10 (emulation) are the door's; the
// file has 11, but nothing past line 10 is needed.
constexpr size_t kNeededLines = 10;

// Where line `number` (from 1) is kept; null for a line never read.
std::string* NeededLine(DropFileReader& reader, size_t number) {
    if (number == 1) return &reader.needed[0];
    if (number == 2) return &reader.needed[1];
    if (number == 10) return &reader.needed[2];
    return nullptr;
}

// Without its CR, a line longer than this is refused.
bool TooLong(const std::string& line) {
    // The CR is discounted only while it is the last byte: 255 characters and a CR pass, but one
    // more byte after that CR makes the length 257.
    const size_t length = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    return length > kDropFileLineMax;
}

}  // namespace

bool FeedDropFile(DropFileReader& reader, const char* bytes, size_t length) {
    for (size_t i = 0; i < length && reader.complete_lines < kNeededLines && reader.too_long_line == 0; ++i) {
        // Skipped lines and line ends count too. Byte 65536 is still taken; byte 65537 leaves the
        // count over the limit, which is how DropFileTooLong knows afterwards.
        if (++reader.bytes_taken > kDropFileBytesMax) return false;
        const size_t number = reader.complete_lines + 1;
        if (bytes[i] == '\n') {
            ++reader.complete_lines;
            // Cleared so that FinishDropFile does not count a further line after a final line end.
            reader.in_line = false;
            continue;
        }
        reader.in_line = true;
        std::string* line = NeededLine(reader, number);
        if (line == nullptr) continue;
        line->push_back(bytes[i]);
        if (TooLong(*line)) reader.too_long_line = number;
    }
    // False means stop feeding, for a refusal as much as for success; FinishDropFile tells them
    // apart.
    return reader.complete_lines < kNeededLines && reader.too_long_line == 0 && !DropFileTooLong(reader);
}

std::string DropFileTooLongProblem() {
    return "is longer than " + std::to_string(kDropFileBytesMax) + " bytes up to its line 10";
}

DropFileResult ParseDropFile(const std::string& text) {
    DropFileReader reader;
    FeedDropFile(reader, text.data(), text.size());
    return FinishDropFile(reader);
}

DropFileResult FinishDropFile(const DropFileReader& reader) {
    // Tested before the line count, because feeding stopped early and the count would blame
    // missing lines instead.
    if (reader.too_long_line != 0)
        return DropFileError("line " + std::to_string(reader.too_long_line) + " is longer than " +
                             std::to_string(kDropFileLineMax) + " bytes");
    if (DropFileTooLong(reader)) return DropFileError(DropFileTooLongProblem());
    // A last line without its line end still counts.
    const size_t count = reader.complete_lines + (reader.in_line ? 1 : 0);
    // Nine ended lines and an unended tenth make 9 + 1 = 10 and pass; an empty file gives 0.
    if (count < kNeededLines)
        return DropFileError("has " + std::to_string(count) + " lines, needs at least " + std::to_string(kNeededLines));
    const std::string(&lines)[3] = reader.needed;

    DropFileResult result;
    uint32_t comm_type = 0;
    // The full 32-bit range is let through so that a number such as 7 gets the more exact message
    // below.
    if (!ParseNumber(Trimmed(lines[0]), 0xFFFFFFFFu, comm_type))
        return DropFileError("line 1 (comm type) is not a number");
    if (comm_type == 1) return DropFileError("comm type 1 (serial) is not supported; use 0 (local) or 2 (telnet)");
    if (comm_type != 0 && comm_type != 2) return DropFileError("line 1 (comm type) must be 0 (local) or 2 (telnet)");
    uint32_t handle = 0;
    if (!ParseNumber(Trimmed(lines[1]), 0x7FFFFFFF, handle))
        return DropFileError("line 2 (comm handle) is not a number");
    uint32_t emulation = 0;
    if (!ParseNumber(Trimmed(lines[2]), 0xFFFFFFFFu, emulation))
        return DropFileError("line 10 (emulation) is not a number");
    result.drop_file.comm_type = comm_type == 2 ? CommType::kTelnet : CommType::kLocal;
    // A local caller's handle is dropped, and SetUpConnection falls back to standard input and
    // output.
    result.drop_file.socket_fd = comm_type == 2 ? static_cast<int>(handle) : -1;
    result.drop_file.emulation = emulation;
    return result;
}

}  // namespace door
