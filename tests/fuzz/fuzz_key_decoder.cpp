// Any bytes a terminal or a user can send: the decoder must never crash, never
// hand over the empty keystroke (that is Ctrl-Break's), never complete more
// events on one byte than it says it can, and always settle on the time-out.
#include <stdint.h>

#include "console/emulated/ansi/key_decoder.h"
#include "decoder_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    terminal::KeyDecoder decoder;
    terminal::ResetDecoder(decoder);
    // The first byte chooses whether a cursor report is awaited and how
    // often the time-out strikes in the middle of the input.
    terminal::ReplyExpectations expected{(data[0] & 1) != 0};
    const uint8_t timeout_every = static_cast<uint8_t>(data[0] >> 1);
    for (size_t i = 1; i < size; ++i) {
        terminal::InputEvents events{};
        terminal::FeedInputByte(decoder, data[i], expected, events);
        CheckEvents(events);
        if (timeout_every != 0 && i % timeout_every == 0) CheckSettlesOnTimeout(decoder);
    }
    CheckSettlesOnTimeout(decoder);
    return 0;
}
