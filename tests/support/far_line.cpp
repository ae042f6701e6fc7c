// The far terminal's line: its clock, whole writes, and a loopback pair for
// hosts that talk over a socket.
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "far_terminal.h"

namespace farterm {

uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t NowMs() { return NowNs() / 1000000u; }

void WriteFully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        // A socket whose reader is gone must not kill the test by SIGPIPE.
        ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        // A line the far terminal writes in bulk is non-blocking: a plain
        // write waits for its room as on a blocking one.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, -1);
            continue;
        }
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void ConnectOverLoopback(int& caller, int& board, int buffer_bytes) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The accepted socket takes its buffer sizes from the listener.
    if (buffer_bytes > 0) setsockopt(listener, SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        perror("listen");
        abort();
    }
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (buffer_bytes > 0) setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        perror("connect");
        abort();
    }
    board = accept(listener, nullptr, nullptr);
    close(listener);
}

}  // namespace farterm
