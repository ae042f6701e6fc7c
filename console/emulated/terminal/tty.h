// The controlling terminal as a device: opened, put in raw mode and back,
// asked its size, written with bounded waits; and the program's own path.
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
};

uint64_t MonotonicNs();

// Remaining milliseconds to a deadline, rounded up so a poll never wakes
// just before it.
int MillisecondsUntil(uint64_t deadline_ns);

// Opens /dev/tty, saves its settings and enters raw mode; on failure says
// so on standard error and exits with code 1.
void OpenTty(Tty& tty);

// The settings put back exactly as found, and the terminal closed.
void CloseTty(Tty& tty);

// The settings as found, for a while (the program stopped from outside),
// and raw mode again after.
void LendTty(const Tty& tty);
void RetakeTty(const Tty& tty);

// The terminal's size; 80x25 where it tells none.
void TtySize(const Tty& tty, uint16_t& columns, uint16_t& rows);

// Writes the whole buffer; returns 0 or the errno of the failure, ETIMEDOUT
// when, after a break, the terminal took nothing for a second.
// `own_descriptor`: the player's own open of the terminal, which may be
// made non-blocking (a shared descriptor would stay so for the shell).
int WriteAll(int fd, const char* bytes, size_t length, bool own_descriptor);

// The program's path, as the run time reports it.
std::string OwnPath(const char* argv0);

}  // namespace terminal
