// A path that should name a regular file: opened so that no other kind can
// hold the program, and what it names instead in the words a host's
// one-line refusal uses.
#pragma once

#include <sys/stat.h>

namespace posix {

// "is a directory, not a file", "is a FIFO, not a file" and the like, for
// any mode but a regular file's.
const char* NotAFile(mode_t mode);

// `path` opened for reading, only if it is a regular file: without
// blocking (a FIFO with no writer would hold the open; a regular file reads
// the same either way) and never as a controlling terminal. -1 where it is
// not: `not_a_file` then holds NotAFile's words, or is null and errno says
// why it could not be opened.
int OpenRegularFile(const char* path, const char*& not_a_file);

}  // namespace posix
