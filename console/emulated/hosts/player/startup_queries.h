// The queries the player sends the terminal at start (cursor position,
// synchronized output, palette, device attributes) and the reading of their
// replies, which leaves the keys typed behind them where they are.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/ansi/key_decoder.h"
#include "console/emulated/hosts/player/found_palette.h"
#include "console/emulated/hosts/player/terminal_replies.h"
#include "console/emulated/hosts/player/tty.h"
#include "console/emulated/line/cursor_reports.h"
#include "console/emulated/line/line_input.h"
#include "console/emulated/line/typed_keys.h"
#include "console/emulated/posix/clock.h"

namespace terminal {

// How long the terminal may take to answer the start-up queries. Terminals
// answer the device attributes query last and nearly all answer it, so the
// wait usually ends with that answer, long before this. A slow line's replies
// still come after it, and are read from the input as they come, keys held,
// until the device attributes answer or line::kReplyGiveUp.
constexpr posix::Duration kQueryTimeout = posix::milliseconds(250);

// ReadRepliesUntil's deadline that reads only what has come already, and its
// quiet limit that is none.
using line::kNoQuietLimit;
using line::kOnlyWhatIsThere;

struct TerminalInput {
    KeyDecoder decoder;
    TerminalReplies replies;
    FoundPalette palette;
    std::string bytes_of_event;  // read since the last event completed
    // Keys read on the way to a reply: the key wait takes the first, and
    // the rest go back to the terminal's input queue at the end.
    line::TypedKeys held;
    // How a cursor report none is owed for is read, and the status
    // requests sent so far (the start-up's is the first): an answer beyond
    // them is an echo.
    line::CursorReports cursor_reports;
    uint32_t status_requested = 0;
    // When the device attributes answer came: the start-up round trip.
    posix::Instant attributes_answered_at = posix::kNoDeadline;
    // When the latest status answers came, answer n at n % kTimedAnswers:
    // the flow takes them later, and measures round trips by these.
    static constexpr uint32_t kTimedAnswers = 8;
    posix::Instant status_answered_at[kTimedAnswers]{};
    // When the terminal last sent anything at all.
    posix::Instant last_byte_at{};
};

void ResetTerminalInput(TerminalInput& input);

// Hands the events of one byte on: keys to the machine's keyboard (while a
// key is waited for) or to the held keys, replies to the host's picture of
// the terminal. Returns whether a key came.
bool TakeInputEvents(TerminalInput& input, const InputEvents& events, bool key_waited_for);

// Feeds one byte read from the terminal through the decoder and on.
bool TakeInputByte(TerminalInput& input, uint8_t byte, bool key_waited_for);

// Feeds a block read from the terminal, a long string's body passed over
// in one scan. Keys behind the first, where a key is waited for, are held
// as keys read on the way to a reply are. Returns whether a key came.
bool TakeInputBytes(TerminalInput& input, const uint8_t* bytes, size_t count, bool key_waited_for);

// The first held key to the machine; false when none is held.
bool DeliverHeldKey(TerminalInput& input);

// Whether a reply is still to come: the device attributes answer, or the
// answers to `status_requested` status requests, owed once the terminal has
// answered anything (before, it may be one that answers nothing).
bool RepliesOutstanding(const TerminalInput& input, uint32_t status_requested);

// Asks the queries and reads the replies up to the device attributes
// answer or kQueryTimeout. Returns the bytes the queries took.
size_t QueryTerminal(Tty& tty, TerminalInput& input, const char* term_name);

// Reads the terminal while a reply is outstanding (byte by byte, or in
// blocks in a flood or inside a reply too long to keep, the clock looked at
// every pass), until the deadline (or, with kOnlyWhatIsThere, only what is there already) and,
// with `quiet` given, while no byte fails to come for that long.
void ReadRepliesUntil(Tty& tty, TerminalInput& input, uint32_t status_requested, posix::Instant deadline,
                      posix::Duration quiet = kNoQuietLimit);

}  // namespace terminal
