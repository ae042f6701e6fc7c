// The show as plain text, for a line that takes no escapes at all (a BBS
// caller in ASCII mode, a dumb terminal): each scene's rows read from the
// machine's text memory and sent once the scene stands, as lines.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/machine/machine.h"

namespace plain {

struct PlainView {
    bool cp437_bytes;  // else UTF-8
    // The rows as last sent (or as found at the start, which is not sent).
    emu::Cell sent[emu::kRows][emu::kColumns];
    uint32_t mode_sets_seen;
    bool anything_sent;
};

void StartPlainView(PlainView& view, const emu::Machine& machine, bool cp437_bytes);

// Appends, as lines ended by CR LF, every row that is not blank and differs
// from what was last sent in `machine`; a scene that followed a mode set is set apart by
// an empty line. Call it where the show waits, when a scene stands whole.
void RenderPlainText(PlainView& view, const emu::Machine& machine, std::string& out);

}  // namespace plain
