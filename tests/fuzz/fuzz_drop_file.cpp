// Any DOOR32.SYS, fed to the reader in the pieces the input's first bytes
// choose, must read as the whole file does; and the whole as a reading of
// its own: lines 1, 2 and 10 of the lines split at LF (a last line without
// its LF counts), trimmed of blanks and a CR, each at most 255 bytes, numbers
// in range. A refusal names line numbers and nothing of any line's text.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/emulated/hosts/door/door_options.h"

namespace {

bool Number(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoull(text);
    return value <= max;
}

std::string Trim(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = line.find_last_not_of(" \t\r");
    return last == std::string::npos || last < first ? "" : line.substr(first, last - first + 1);
}

// Exit code 0 or 1 and, for 0, the comm type, handle and emulation.
struct Reading {
    int exit_code;
    uint64_t comm_type, handle, emulation;
};

Reading Reference(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size() && lines.size() < 10;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    for (const size_t number : {1, 2, 10}) {
        if (number > lines.size()) break;
        std::string line = lines[number - 1];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > door::kDropFileLineMax) return {1, 0, 0, 0};
    }
    if (lines.size() < 10) return {1, 0, 0, 0};
    Reading r{0, 0, 0, 0};
    if (!Number(Trim(lines[0]), 0xFFFFFFFFu, r.comm_type) || (r.comm_type != 0 && r.comm_type != 2) ||
        !Number(Trim(lines[1]), 0x7FFFFFFF, r.handle) || !Number(Trim(lines[9]), 0xFFFFFFFFu, r.emulation))
        return {1, 0, 0, 0};
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Piece lengths from 1 to 16, cycled from the first two bytes' nibbles.
    const uint8_t pieces[4] = {static_cast<uint8_t>(data[0] & 15), static_cast<uint8_t>(data[0] >> 4),
                               static_cast<uint8_t>(data[1] & 15), static_cast<uint8_t>(data[1] >> 4)};
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    const door::DropFileResult whole = door::ParseDropFile(text);
    door::DropFileReader reader;
    size_t at = 0;
    for (size_t piece = 0; at < text.size(); ++piece) {
        const size_t length = std::min<size_t>(pieces[piece % 4] + 1u, text.size() - at);
        const bool more = door::FeedDropFile(reader, text.data() + at, length);
        at += length;
        if (!more) break;
    }
    const door::DropFileResult in_pieces = door::FinishDropFile(reader);
    if (in_pieces.exit_code != whole.exit_code || in_pieces.message != whole.message ||
        in_pieces.drop_file.comm_type != whole.drop_file.comm_type ||
        in_pieces.drop_file.socket_fd != whole.drop_file.socket_fd ||
        in_pieces.drop_file.emulation != whole.drop_file.emulation)
        abort();

    const Reading expected = Reference(text);
    if (whole.exit_code != expected.exit_code) abort();
    if (whole.exit_code == 0) {
        if (!whole.message.empty()) abort();
        const bool telnet = expected.comm_type == 2;
        if ((whole.drop_file.comm_type == door::CommType::kTelnet) != telnet) abort();
        if (whole.drop_file.socket_fd != (telnet ? static_cast<int>(expected.handle) : -1)) abort();
        if (whole.drop_file.emulation != expected.emulation) abort();
        return 0;
    }
    // The refusal's words, its numbers aside, are one of the reader's own.
    std::string words;
    for (const char c : whole.message)
        if (c < '0' || c > '9') words += c;
    static const char* const kWords[] = {
        "mireway-door: drop file: line  is longer than  bytes",
        "mireway-door: drop file: has  lines, needs at least ",
        "mireway-door: drop file: line  (comm type) is not a number",
        "mireway-door: drop file: comm type  (serial) is not supported; use  (local) or  (telnet)",
        "mireway-door: drop file: line  (comm type) must be  (local) or  (telnet)",
        "mireway-door: drop file: line  (comm handle) is not a number",
        "mireway-door: drop file: line  (emulation) is not a number",
    };
    for (const char* known : kWords)
        if (words == known) return 0;
    abort();
}
