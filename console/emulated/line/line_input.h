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

}  // namespace line
