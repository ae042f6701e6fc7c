// How long the hosts wait for what a terminal or a caller sends and takes.
#pragma once

#include "console/emulated/posix/clock.h"

namespace posix {

// A terminal sends a key's escape sequence in one burst; an ESC with nothing
// behind it for this long was the Escape key.
constexpr Duration kSequenceTimeout = milliseconds(50);

// After a break, how long the last frame may take to be written before the
// terminal is taken as gone: the break must end the program even when the
// terminal has stopped reading.
constexpr Duration kBreakWriteTimeout = seconds(1);

}  // namespace posix
