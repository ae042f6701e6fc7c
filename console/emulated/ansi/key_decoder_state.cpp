// Where the key decoder stands, as a reader of the line asks before its
// next read: whether a sequence is begun, whether in a reply's form or too
// long to keep, and how much of a long string's body may be passed over
// without a step of the state machine for each byte.
#include "console/emulated/ansi/key_decoder.h"

namespace terminal {

bool DecoderPending(const KeyDecoder& decoder) { return decoder.state != DecoderState::kGround; }

bool DecoderInReplyForm(const KeyDecoder& decoder) {
    switch (decoder.state) {
        case DecoderState::kCsi:
        case DecoderState::kOsc:
        case DecoderState::kString:
        case DecoderState::kStringEnd: return true;
        default: return false;
    }
}

bool DecoderInLongReply(const KeyDecoder& decoder) {
    switch (decoder.state) {
        case DecoderState::kCsi:
        case DecoderState::kOsc:
        case DecoderState::kString: return decoder.overflowed;
        default: return false;
    }
}

size_t StringBodyBytes(const KeyDecoder& decoder, const uint8_t* bytes, size_t length) {
    const bool in_string = decoder.state == DecoderState::kOsc || decoder.state == DecoderState::kString;
    if (!in_string || !decoder.overflowed || decoder.string_c2) return 0;
    // The bytes FeedString acts on: BEL, ESC, ST and the lead byte of
    // ST's UTF-8 form.
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == 0x07 || byte == 0x1B || byte == 0x9C || byte == 0xC2) return i;
    }
    return length;
}

}  // namespace terminal
