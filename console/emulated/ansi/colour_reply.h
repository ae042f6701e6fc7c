// What an OSC answer to a colour query says: a palette entry's colour
// (OSC 4), the default foreground's (OSC 10) or the default background's
// (OSC 11), in the rgb: form.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/emulated/ansi/key_decoder.h"

namespace terminal {

// `text`: the OSC's body, between its introducer and its end. Makes `event`
// a palette, foreground or background reply when the text is one; leaves it as it is
// otherwise.
void ReadColourReply(const uint8_t* text, size_t length, InputEvent& event);

}  // namespace terminal
