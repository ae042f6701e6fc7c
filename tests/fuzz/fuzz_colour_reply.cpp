// Any OSC body read as a colour reply, against a reading of its own: an
// OSC 4 palette entry (index 0-255 in at most four digits), an OSC 10 or 11
// default colour, each "rgb:" with three components of one to four hex
// digits in either case, scaled to 16 bits and rounded; anything else leaves
// the event as it was.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "console/emulated/ansi/colour_reply.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "rgb:R/G/B" split at its slashes, each part read by strtoul.
bool ReadRgb(const std::string& text, uint16_t (&rgb16)[3]) {
    if (text.rfind("rgb:", 0) != 0) return false;
    std::string rest = text.substr(4);
    for (int component = 0; component < 3; ++component) {
        const size_t slash = rest.find('/');
        if ((component < 2) != (slash != std::string::npos)) return false;
        const std::string part = component < 2 ? rest.substr(0, slash) : rest;
        if (part.empty() || part.size() > 4) return false;
        for (const char c : part)
            if (!IsHex(c)) return false;
        const double max = pow(16.0, static_cast<double>(part.size())) - 1;
        rgb16[component] =
            static_cast<uint16_t>(lround(static_cast<double>(strtoul(part.c_str(), nullptr, 16)) * 65535.0 / max));
        if (component < 2) rest = rest.substr(slash + 1);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    terminal::InputEvent expected{};
    expected.kind = terminal::InputKind::kIgnored;
    if (text.rfind("4;", 0) == 0) {
        const size_t semicolon = text.find(';', 2);
        const std::string index = text.substr(2, semicolon == std::string::npos ? 0 : semicolon - 2);
        bool digits = !index.empty() && index.size() <= 4;
        for (const char c : index) digits = digits && c >= '0' && c <= '9';
        if (digits && semicolon != std::string::npos && atoi(index.c_str()) <= 255 &&
            ReadRgb(text.substr(semicolon + 1), expected.rgb16)) {
            expected.kind = terminal::InputKind::kPaletteReply;
            expected.palette_index = static_cast<uint8_t>(atoi(index.c_str()));
        }
    } else if ((text.rfind("10;", 0) == 0 || text.rfind("11;", 0) == 0) && ReadRgb(text.substr(3), expected.rgb16)) {
        expected.kind = text[1] == '0' ? terminal::InputKind::kForegroundReply : terminal::InputKind::kBackgroundReply;
    }
    if (expected.kind == terminal::InputKind::kIgnored) expected.rgb16[0] = expected.rgb16[1] = expected.rgb16[2] = 0;

    terminal::InputEvent event{};
    event.kind = terminal::InputKind::kIgnored;
    terminal::ReadColourReply(data, size, event);
    if (event.kind != expected.kind) abort();
    if (event.kind == terminal::InputKind::kIgnored) return 0;
    if (event.kind == terminal::InputKind::kPaletteReply && event.palette_index != expected.palette_index) abort();
    for (int i = 0; i < 3; ++i)
        if (event.rgb16[i] != expected.rgb16[i]) abort();
    return 0;
}
