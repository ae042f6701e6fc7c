// The asciicast: the bytes the terminal player sends a truecolour terminal,
// each frame an "o" event at its virtual time, the panel's wait an "m".
#include <stdio.h>

#include "console/emulated/hosts/export/web_files.h"

namespace exporter {
namespace {

// A JSON string; the renderer's output is UTF-8 already.
void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string SecondsText(uint64_t us) {
    char text[32];
    snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
             static_cast<unsigned long long>(us % 1000000));
    return text;
}

std::string AsciiCast(const Recording& recording) {
    std::string out =
        "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"mireway board ad\", "
        "\"env\": {\"TERM\": \"xterm-256color\", \"COLORTERM\": \"truecolor\"}}\n";
    for (const CastEvent& event : recording.cast) {
        out += '[';
        out += SecondsText(event.at_us);
        out += event.marker ? ", \"m\", " : ", \"o\", ";
        AppendJsonString(out, event.bytes);
        out += "]\n";
    }
    return out;
}

}  // namespace exporter
