// Non-blocking, paced writes with a carried remainder.
#include "console/emulated/door/line_output.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

namespace door {
namespace {

// How far ahead of the line's pace a write may run: a few bytes go at
// once, as a UART's buffer takes them, so the pace costs no extra wake-ups.
constexpr uint64_t kPaceSlackNs = 5000000;

}  // namespace

void StartLineOutput(LineOutput& line, int fd, bool socket, uint32_t bits_per_second) {
    line = LineOutput{};
    line.fd = fd;
    line.socket = socket;
    // Ten bits a byte: a start bit, eight data bits, a stop bit.
    line.ns_per_byte = bits_per_second == 0 ? 0 : 10000000000ull / bits_per_second;
}

void QueueOutput(LineOutput& line, const char* bytes, size_t length) {
    if (line.error != 0) return;
    if (line.pending_offset == line.pending.size()) {
        line.pending.clear();
        line.pending_offset = 0;
    }
    line.pending.append(bytes, length);
}

size_t PendingBytes(const LineOutput& line) { return line.pending.size() - line.pending_offset; }

uint64_t NextWriteNs(const LineOutput& line, uint64_t now_ns) {
    if (PendingBytes(line) == 0 || line.error != 0) return 0;
    if (line.ns_per_byte == 0 || line.paced_until_ns <= now_ns + kPaceSlackNs) return now_ns;
    return line.paced_until_ns - kPaceSlackNs;
}

bool WriteSome(LineOutput& line, uint64_t now_ns) {
    while (line.error == 0 && PendingBytes(line) > 0) {
        size_t length = PendingBytes(line);
        if (line.ns_per_byte != 0) {
            if (line.paced_until_ns < now_ns) line.paced_until_ns = now_ns;
            const uint64_t room_ns = now_ns + kPaceSlackNs - line.paced_until_ns;
            if (line.paced_until_ns > now_ns + kPaceSlackNs) return true;
            const uint64_t allowed = room_ns / line.ns_per_byte + 1;
            if (length > allowed) length = static_cast<size_t>(allowed);
        }
        const char* bytes = line.pending.data() + line.pending_offset;
        // MSG_NOSIGNAL: a caller who hung up is an EPIPE here, not a signal.
        const ssize_t written =
            line.socket ? send(line.fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL) : write(line.fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            line.error = errno;
            return false;
        }
        if (written == 0) return true;
        line.pending_offset += static_cast<size_t>(written);
        line.bytes_written += static_cast<uint64_t>(written);
        if (line.ns_per_byte != 0) line.paced_until_ns += static_cast<uint64_t>(written) * line.ns_per_byte;
    }
    return line.error == 0;
}

}  // namespace door
