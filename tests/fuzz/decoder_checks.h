// What every fuzz target of the key decoder asks of what it hands over:
// never more events on one byte than it says it can and none lost, never
// the empty keystroke (that is Ctrl-Break's), and on the time-out nothing
// left pending. A fault aborts, for the fuzzer to report.
#pragma once

#include <stdlib.h>

#include "console/emulated/ansi/key_decoder.h"

inline void CheckEvents(const terminal::InputEvents& events) {
    if (events.lost || events.count > terminal::kMaxEventsPerByte) abort();
    for (uint8_t i = 0; i < events.count; ++i)
        if (events.items[i].kind == terminal::InputKind::kKey && events.items[i].keystroke == 0) abort();
}

inline void CheckSettlesOnTimeout(terminal::KeyDecoder& decoder) {
    terminal::InputEvents resolved{};
    terminal::ResolvePendingInput(decoder, resolved);
    CheckEvents(resolved);
    if (terminal::DecoderPending(decoder)) abort();
}
