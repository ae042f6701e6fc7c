// Output to a caller's line that never blocks the show: what the line does
// not take now is carried over to the next write, optionally paced to a
// line speed, as a modem of that speed would let it out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace door {

struct LineOutput {
    int fd;
    bool socket;           // written with send(), never made non-blocking for others
    uint64_t ns_per_byte;  // 0: unpaced
    // When the bytes written so far have left the emulated line.
    uint64_t paced_until_ns;
    std::string pending;
    size_t pending_offset;
    uint64_t bytes_written;
    int error;  // errno of the failed write; 0 while the line works
};

// `fd` must already be non-blocking unless it is a socket.
void StartLineOutput(LineOutput& line, int fd, bool socket, uint32_t bits_per_second);

void QueueOutput(LineOutput& line, const char* bytes, size_t length);
inline void QueueOutput(LineOutput& line, const std::string& bytes) { QueueOutput(line, bytes.data(), bytes.size()); }

size_t PendingBytes(const LineOutput& line);

// Writes what the line and its pace take by `now_ns`. False once a write
// has failed (the caller is gone); nothing is written after that.
bool WriteSome(LineOutput& line, uint64_t now_ns);

// With bytes pending: the time the pace lets the next byte go (now or
// later); without: 0.
uint64_t NextWriteNs(const LineOutput& line, uint64_t now_ns);

}  // namespace door
