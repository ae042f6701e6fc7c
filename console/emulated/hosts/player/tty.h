// The controlling terminal as a device: opened, put in raw mode and back
// as job control allows, asked its size.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <termios.h>

#include <string>

namespace terminal {

struct Tty {
    int fd = -1;
    termios saved{};
    bool saved_valid = false;
    bool input_gone = false;  // read found the end or an error: hung up
    // Given back to the shell for a while (the program stopped from
    // outside): nothing touches it until it is taken again.
    bool lent = false;
    // SIGQUIT was ignored from the start (a command started with & by a
    // shell without job control): the quit key comes as its byte, to be
    // read as the break, and signals no one else in the process group.
    bool quit_key_read = false;
    // What a fault writes before the process dies of it while the terminal
    // is held (posix::PrepareFaultRestore), the settings aside.
    std::string fault_bytes;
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

// Raw mode put back where something outside changed the settings mid-show
// (an `stty sane` would leave the replies in the line editor and echo
// them); the settings to go back to stay those found.
void KeepRawMode(Tty& tty);

// What a fault puts back from now on, with the settings as found.
void SetFaultRestore(Tty& tty, std::string bytes);

// The settings put back exactly as found (unless lent, or in the
// background), and the terminal closed.
void CloseTty(Tty& tty);

// The terminal's size; 80x25 where it tells none.
void TtySize(const Tty& tty, uint16_t& columns, uint16_t& rows);

}  // namespace terminal
