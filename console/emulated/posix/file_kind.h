// What a path that should name a regular file names instead, in the words
// a host's one-line refusal uses.
#pragma once

#include <sys/stat.h>

namespace posix {

// "is a directory, not a file", "is a FIFO, not a file" and the like, for
// any mode but a regular file's.
const char* NotAFile(mode_t mode);

}  // namespace posix
