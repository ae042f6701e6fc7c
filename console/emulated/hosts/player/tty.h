// The controlling terminal as a device: opened, put in raw mode and back
// as job control allows, asked its size.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <termios.h>

namespace terminal {

struct Tty {
    int fd = -1;
    termios saved{};
    bool saved_valid = false;
    bool input_gone = false;  // read found the end or an error: hung up
    // Given back to the shell for a while (the program stopped from
    // outside): nothing touches it until it is taken again.
    bool lent = false;
};

// Opens /dev/tty and saves its settings, once the process is in the
// terminal's foreground (started in the background, it stops until then);
// on failure says so on standard error and exits with code 1.
void OpenTty(Tty& tty);

// Only in the terminal's foreground is it touched at all
// (posix::InForeground): from the background a change of its settings raises
// SIGTTOU (and, were SIGTTOU blocked, would change the shell's settings under
// it), and output lands over whatever the shell shows.

// Returns at once in the foreground; else stops until the shell brings the
// process there (continued in the background, as by `bg`, it stops again).
// False, still in the background, once a break or a fatal signal has come
// (the program is ending): the way out then touches nothing.
bool StopUntilForeground(const Tty& tty);

// Raw mode: at the start, and again after a stop. In the background, it
// first stops until the foreground; `lent` stays set if a break came first.
void TakeTty(Tty& tty);

// The settings as found, for a while (the program stopped from outside):
// from the foreground only, but `lent` either way.
void LendTty(Tty& tty);

// The settings put back exactly as found (unless lent, or in the
// background), and the terminal closed.
void CloseTty(Tty& tty);

// The terminal's size; 80x25 where it tells none.
void TtySize(const Tty& tty, uint16_t& columns, uint16_t& rows);

}  // namespace terminal
