// The queries the player sends the terminal at start (cursor position,
// synchronized output, palette, device attributes) and the reading of their
// replies, which leaves the keys typed behind them where they are.
#pragma once

#include <stdint.h>

#include "console/emulated/terminal/found_palette.h"
#include "console/emulated/terminal/key_decoder.h"
#include "console/emulated/terminal/terminal_replies.h"
#include "console/emulated/terminal/tty.h"

namespace terminal {

// How long the terminal may take to answer the start-up queries. Terminals
// answer the device attributes query last and nearly all answer it, so the
// wait usually ends with that answer, long before this.
constexpr uint64_t kQueryTimeoutUs = 250000;

struct TerminalInput {
    KeyDecoder decoder;
    TerminalReplies replies;
    FoundPalette palette;
};

void ResetTerminalInput(TerminalInput& input);

// Hands the events of one byte on: keys to the machine's keyboard, replies
// to the host's picture of the terminal. Returns whether a key reached the
// machine.
bool TakeInputEvents(TerminalInput& input, const InputEvents& events);

// Feeds one byte read from the terminal through the decoder and on.
bool TakeInputByte(TerminalInput& input, uint8_t byte);

// Asks the queries and reads the replies up to the device attributes
// answer or kQueryTimeoutUs.
void QueryTerminal(Tty& tty, TerminalInput& input, const char* term_name);

// Reads the terminal byte by byte until the device attributes reply is
// complete or the deadline has passed; nothing when it was answered.
void ReadRepliesUntil(Tty& tty, TerminalInput& input, uint64_t deadline_ns);

}  // namespace terminal
