// Input read a block at a time, and waited for.
#include "console/emulated/line/line_input.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "console/emulated/posix/break_signals.h"
#include "console/emulated/posix/raw_tty.h"

namespace line {

InputRead ReadInput(int fd, bool socket, uint8_t* bytes, size_t capacity, size_t& count) {
    const ssize_t got = socket ? recv(fd, bytes, capacity, MSG_DONTWAIT) : read(fd, bytes, capacity);
    count = got > 0 ? static_cast<size_t>(got) : 0;
    if (got > 0) return InputRead::kBytes;
    // Out of the foreground, each read of a terminal raises SIGTTIN and fails
    // with EINTR: trying again at once would spin until the shell gives the
    // terminal back.
    if (got < 0 && errno == EINTR && !socket && !posix::InForeground(fd)) return InputRead::kOutOfForeground;
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return InputRead::kAgain;
    return InputRead::kGone;
}

bool WaitReadable(int fd, Instant deadline) {
    for (;;) {
        const int remaining_ms = posix::MillisecondsUntil(deadline);
        if (remaining_ms == 0) return false;
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, remaining_ms);
        if (ready < 0 && errno == EINTR && !posix::BreakEverSignalled() && posix::g_fatal_signal == 0) continue;
        return ready > 0;
    }
}

ReplyLook StartReplyLook(Instant deadline, posix::Duration quiet) {
    const int quiet_ms =
        quiet == kNoQuietLimit ? -1 : static_cast<int>(std::chrono::duration_cast<posix::milliseconds>(quiet).count());
    return ReplyLook{deadline, quiet_ms, 0};
}

LookRead NextReplyBytes(ReplyLook& look, int fd, bool in_long_reply, uint8_t (&block)[kReplyBlockBytes],
                        size_t& count) {
    const bool waits = look.deadline != kOnlyWhatIsThere;
    for (;;) {
        const int remaining_ms = waits ? posix::MillisecondsUntil(look.deadline) : 0;
        if (remaining_ms == 0 && waits) return LookRead::kOver;
        if (!waits && look.read >= kBytesReadPerLook) return LookRead::kOver;
        pollfd readable{fd, POLLIN, 0};
        const int timeout_ms = look.quiet_ms >= 0 && look.quiet_ms < remaining_ms ? look.quiet_ms : remaining_ms;
        const int ready = poll(&readable, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return LookRead::kOver;
        const bool flood = look.read >= kBytesReadOneByOne || in_long_reply;
        const InputRead got = ReadInput(fd, false, block, flood ? sizeof block : 1, count);
        if (got == InputRead::kAgain) continue;
        if (got == InputRead::kGone) return LookRead::kGone;
        if (got != InputRead::kBytes) return LookRead::kOver;
        look.read += count;
        return LookRead::kBytes;
    }
}

}  // namespace line
