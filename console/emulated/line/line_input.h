// What the far end sends, read without blocking: a block at a time (or one
// byte, where what follows a reply must stay queued), and the waits for it
// that the way out and the replies' reading take.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/emulated/posix/clock.h"

namespace line {

using posix::Instant;

enum class InputRead : uint8_t {
    kBytes,            // `count` bytes read
    kAgain,            // interrupted, or nothing after all: wait again
    kOutOfForeground,  // a terminal's read from the background: job control's to take
    kGone,             // end of file or an error: the far end has hung up
};

// Reads what has come, up to `capacity` bytes, from a descriptor poll said
// was readable; `socket`: with recv(MSG_DONTWAIT), as a socket whose flags
// another process shares is read.
InputRead ReadInput(int fd, bool socket, uint8_t* bytes, size_t capacity, size_t& count);

// Waits until `fd` has something to read or `deadline`: false at the
// deadline, or once a break or a deadly signal has come meanwhile (the user
// wants the shell now); any other signal waits on.
bool WaitReadable(int fd, Instant deadline);

// One look for the replies a far end owes: replies come a few bytes at a
// time and are read one by one, so that keys typed behind the last stay
// queued; what comes beyond kBytesReadOneByOne in one look (more than
// every start-up answer together: a palette's 18 answers are some 500
// bytes), or inside a reply too long to keep, is a flood (a paste, an
// answer of a megabyte) and is read in blocks, the clock looked at every
// pass; a look that does not wait ends after kBytesReadPerLook, so the
// frames go on.
constexpr size_t kBytesReadOneByOne = 4096;
constexpr size_t kReplyBlockBytes = 4096;
constexpr size_t kBytesReadPerLook = size_t{64} * 1024;
// A look's deadline that reads only what has come already, and its quiet
// limit that is none.
constexpr Instant kOnlyWhatIsThere = Instant::min();
constexpr posix::Duration kNoQuietLimit = posix::Duration::max();

struct ReplyLook {
    Instant deadline;
    int quiet_ms;  // -1: none
    size_t read;
};
// A look until `deadline` and, with `quiet`, while no byte fails to come
// for that long.
ReplyLook StartReplyLook(Instant deadline, posix::Duration quiet);

enum class LookRead : uint8_t {
    kBytes,  // `count` bytes in `block`
    kOver,   // the deadline, the quiet, the look's share, or the foreground lost
    kGone,   // the far end has hung up
};
// The next bytes of the look; `in_long_reply`: the decoder is inside a
// sequence too long to keep.
LookRead NextReplyBytes(ReplyLook& look, int fd, bool in_long_reply, uint8_t (&block)[kReplyBlockBytes], size_t& count);

}  // namespace line
