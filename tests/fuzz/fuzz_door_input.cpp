// A caller's bytes through the telnet filter and the key decoder, as the door
// reads them: nothing may crash, the empty keystroke (Ctrl-Break's) never
// comes from the decoder, a byte 255 reaches it only as the second byte of
// IAC IAC, and only the server end ever answers.
#include <stdint.h>
#include <stdlib.h>

#include "console/emulated/ansi/key_decoder.h"
#include "console/emulated/hosts/door/telnet_filter.h"
#include "decoder_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool server_end = (data[0] & 1) != 0;
    const uint8_t timeout_every = static_cast<uint8_t>(data[0] >> 1);
    door::TelnetFilter filter;
    door::ResetTelnetFilter(filter, server_end);
    terminal::KeyDecoder decoder;
    terminal::ResetDecoder(decoder);
    const terminal::ReplyExpectations expected{false};
    for (size_t i = 1; i < size; ++i) {
        const bool command_start = filter.state == door::TelnetState::kCommand;
        const door::TelnetOutput out = door::FeedTelnetByte(filter, data[i]);
        if (out.has_data && out.data == 255 && !(command_start && data[i] == 255)) abort();
        if (out.has_data && out.ctrl_break) abort();
        if (out.reply_length != 0 && (!server_end || out.reply_length != 3 || out.reply[0] != 255)) abort();
        if (out.has_data) {
            terminal::InputEvents events{};
            terminal::FeedInputByte(decoder, out.data, expected, events);
            CheckEvents(events);
        }
        if (timeout_every != 0 && i % timeout_every == 0) CheckSettlesOnTimeout(decoder);
    }
    return 0;
}
