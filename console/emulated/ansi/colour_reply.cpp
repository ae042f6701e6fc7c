// What an OSC answer to a colour query says.
#include "console/emulated/ansi/colour_reply.h"

#include "console/emulated/ansi/rgb_colour.h"

namespace terminal {

void ReadColourReply(const uint8_t* text, size_t length, InputEvent& event) {
    const uint8_t* b = text;
    const size_t n = length;
    if (n > 2 && b[0] == '4' && b[1] == ';') {
        size_t i = 2;
        uint32_t index = 0;
        size_t digits = 0;
        // Stopping after four digits keeps the index from overflowing; a fifth digit is left
        // unread and fails the ';' test below, so 4;00007;... is no reply.
        while (i < n && b[i] >= '0' && b[i] <= '9' && digits < 4) {
            index = index * 10 + (b[i] - '0');
            ++i;
            ++digits;
        }
        // An empty index (4;;...) is refused rather than taken as entry 0, and 256 is refused
        // before the cast to a byte could turn it into 0.
        if (digits > 0 && index <= 255 && i < n && b[i] == ';' && ParseRgbColour(b + i + 1, n - i - 1, event.rgb16)) {
            event.kind = InputKind::kPaletteReply;
            event.palette_index = static_cast<uint8_t>(index);
        }
    } else if (n > 3 && b[0] == '1' && (b[1] == '0' || b[1] == '1') && b[2] == ';' &&
               ParseRgbColour(b + 3, n - 3, event.rgb16)) {
        // The two default colours share one form, so the second digit alone tells them apart.
        event.kind = b[1] == '0' ? InputKind::kForegroundReply : InputKind::kBackgroundReply;
    }
}

}  // namespace terminal
