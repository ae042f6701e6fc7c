// Sending what changed on the emulated screen as lines of text.
#include "console/emulated/ansi/plain_text.h"

#include <string.h>

#include "console/emulated/ansi/cp437.h"

namespace plain {

using terminal::BlankGlyph;

void StartPlainView(PlainView& view, const emu::Machine& machine, bool cp437_bytes) {
    view.cp437_bytes = cp437_bytes;
    memcpy(view.sent, machine.text, sizeof view.sent);
    view.mode_sets_seen = machine.mode_sets;
    view.anything_sent = false;
}

void RenderPlainText(PlainView& view, const emu::Machine& m, std::string& out) {
    const bool new_scene = m.mode_sets != view.mode_sets_seen;
    bool scene_started = false;
    for (uint8_t row = 0; row < emu::kRows; ++row) {
        if (memcmp(view.sent[row], m.text[row], sizeof view.sent[row]) == 0) continue;
        memcpy(view.sent[row], m.text[row], sizeof view.sent[row]);
        int length = emu::kColumns;
        while (length > 0 && BlankGlyph(m.text[row][length - 1].character)) --length;
        if (length == 0) continue;
        if (!scene_started) {
            scene_started = true;
            if (new_scene && view.anything_sent) out += "\r\n";
        }
        for (int column = 0; column < length; ++column) {
            const uint8_t character = m.text[row][column].character;
            terminal::AppendGlyph(out, BlankGlyph(character) ? ' ' : character, view.cp437_bytes);
        }
        out += "\r\n";
        view.anything_sent = true;
    }
    // Only a scene that was sent counts as seen: a blank screen after a mode
    // set is still waiting for its text.
    if (scene_started) view.mode_sets_seen = m.mode_sets;
}

}  // namespace plain
