// A whole buffer written to a descriptor that may block, with the wait
// bounded once a break has come.
#pragma once

#include <stddef.h>

namespace posix {

// Writes the whole buffer; returns 0 or the errno of the failure, ETIMEDOUT
// when, after a break, the descriptor took nothing for
// posix::kBreakWriteTimeout. `own_descriptor`: the host's own open of a
// terminal, which may be made non-blocking (a shared descriptor would stay
// so for the shell).
int WriteAll(int fd, const char* bytes, size_t length, bool own_descriptor);

}  // namespace posix
