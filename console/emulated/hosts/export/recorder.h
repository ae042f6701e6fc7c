// Plays the show once under the virtual clock and keeps what a recorder
// needs: the screen held at each wait, the five scenes as they stand when
// complete, and the terminal player's output frame by frame.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "console/emulated/machine/machine.h"

namespace exporter {

// The screen as the machine shows it at one moment: every cell's character
// and attribute, and the colours the colour map and the DAC give it then.
struct ScreenShot {
    uint64_t at_us;
    emu::Cell text[emu::kRows][emu::kColumns];
    emu::VisibleColours colours[emu::kRows][emu::kColumns];
};

// Same cells, same colours: the same picture whenever it is taken.
bool SamePicture(const ScreenShot& a, const ScreenShot& b);

struct CastEvent {
    uint64_t at_us;
    bool marker;  // the panel's key wait; otherwise output
    std::string bytes;
};

enum Scene : uint8_t { kCredit, kPanel, kName, kNumber, kClosing, kSceneCount };

struct Recording {
    // Each screen held from its at_us until the next one's, the last from
    // the end on; consecutive pictures differ.
    std::vector<ScreenShot> timeline;
    ScreenShot scenes[kSceneCount];
    std::vector<CastEvent> cast;
    uint64_t key_wait_us;
    uint64_t key_us;
    uint64_t end_us;
    uint8_t exit_code;
};

struct RecordOptions {
    uint64_t hold_panel_us;
    std::string command_tail;
};

// False, with `error` set, when the show did not run as a whole: a scene
// missing, or an end other than the normal one.
bool RecordShow(const RecordOptions& options, Recording& recording, std::string& error);

}  // namespace exporter
