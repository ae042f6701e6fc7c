// A terminal in raw mode and back: no echo, no line editing, bytes as they
// come, the quit key Ctrl-Break, as a signal or as its byte.
#pragma once

#include <termios.h>

namespace posix {

// Whether the process is in the terminal's foreground process group. A
// terminal that tells no foreground group (it has none, it is not this
// process's controlling terminal, or the call fails) is taken as the
// process's: it could never be brought to a foreground that does not exist.
bool InForeground(int fd);

// Raw mode, made from the settings as found. TCSADRAIN, not TCSAFLUSH: keys
// typed before the start are type-ahead. `quit_key_read`: the quit key
// comes as its byte (1Ch) for the program to take as the break, as it must
// where SIGQUIT was ignored from the start; else it raises SIGQUIT.
void EnterRawMode(int fd, const termios& found, bool quit_key_read = false);
// The raw settings EnterRawMode makes of `found`.
termios RawSettings(const termios& found, bool quit_key_read);
// Whether the terminal's settings are still `raw` in every part raw mode
// sets: false after a change from outside (an `stty sane` on the tty).
bool StillRaw(int fd, const termios& raw);

// The settings as found put back. TCSANOW (the default): the kernel has
// processed every byte written already, and waiting for a slow line (or one
// that stopped) to transmit them would only hold the program; TCSADRAIN lets
// output still on a live line go first.
void LeaveRawMode(int fd, const termios& found, int when = TCSANOW);

}  // namespace posix
