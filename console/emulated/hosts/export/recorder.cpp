// The recorder: the virtual host's observers turned into a timeline, the
// scenes and the player's frames.
#include "console/emulated/hosts/export/recorder.h"

#include <string.h>

#include "console/emulated/ansi/render.h"
#include "console/emulated/virtual/virtual_host.h"

namespace exporter {
namespace {

void Shoot(uint64_t at_us, ScreenShot& shot) {
    shot.at_us = at_us;
    memcpy(shot.text, emu::g_machine.text, sizeof shot.text);
    for (uint8_t row = 0; row < emu::kRows; ++row)
        for (uint8_t column = 0; column < emu::kColumns; ++column)
            shot.colours[row][column] = emu::CellColours(column, row);
}

struct Observer {
    Recording* recording;
    terminal::View view;
    std::string frame;
    size_t scenes_found = 0;
    uint32_t darkenings = 0;
    bool darkening = false;  // the last wait was a retrace wait
    uint32_t mode_sets = 0;  // as it was then
    bool marked = false;
    ScreenShot shot;

    void Draw(uint64_t now_us) {
        terminal::RenderFrame(view, emu::g_machine, frame);
        Emit(now_us);
    }

    void Emit(uint64_t now_us) {
        if (frame.empty()) return;
        recording->cast.push_back({now_us, false, frame});
        frame.clear();
    }

    // Where the panel waits for its key: at the key wait, or, for a key
    // pressed the moment the panel is complete, where its darkening begins.
    void Mark(uint64_t now_us) {
        if (marked) return;
        marked = true;
        recording->key_wait_us = now_us;
        recording->cast.push_back({now_us, true, "panel"});
    }

    void Keep(const ScreenShot& picture) {
        std::vector<ScreenShot>& timeline = recording->timeline;
        if (!timeline.empty() && SamePicture(timeline.back(), picture)) return;
        if (timeline.empty() || timeline.back().at_us != picture.at_us) {
            timeline.push_back(picture);
            return;
        }
        // Two states at one moment: only the later was ever on the screen.
        timeline.back() = picture;
        if (timeline.size() > 1 && SamePicture(timeline[timeline.size() - 2], picture)) timeline.pop_back();
    }

    // Each darkening after the opening's takes away a scene that is complete:
    // the screen as its first retrace wait begins, before any step, is that
    // scene as it stood (the credit and the name and number through their
    // holds, the panel through its key wait).
    void OnWait(emu::WaitKind kind, uint64_t now_us) {
        Shoot(now_us, shot);
        Keep(shot);
        // Every darkening ends in a mode set, so retrace waits with a mode
        // set between them belong to two darkenings, even with no other wait
        // between (a key typed ahead ends the panel's wait at once).
        const bool retrace = kind == emu::WaitKind::kRetrace;
        const bool darkening_begins = retrace && (!darkening || emu::g_machine.mode_sets != mode_sets);
        darkening = retrace;
        mode_sets = emu::g_machine.mode_sets;
        if (darkening_begins && darkenings++ > 0 && scenes_found < kClosing) {
            if (scenes_found == kPanel) Mark(now_us);
            recording->scenes[scenes_found++] = shot;
        }
        if (kind == emu::WaitKind::kKey)
            Mark(now_us);
        else
            Draw(now_us);  // the terminal player draws before every wait of the clock
    }
};

}  // namespace

bool SamePicture(const ScreenShot& a, const ScreenShot& b) {
    return memcmp(a.text, b.text, sizeof a.text) == 0 && memcmp(a.colours, b.colours, sizeof a.colours) == 0;
}

bool RecordShow(const RecordOptions& options, Recording& recording, std::string& error) {
    // The key is pressed a while after the panel's wait begins, a moment no
    // schedule knows in advance: a first run without a key finds it.
    vhost::Options probe;
    probe.command_tail = options.command_tail;
    uint64_t key_wait_us = 0;
    bool key_wait_seen = false;
    probe.on_wait = [&](emu::WaitKind kind, uint64_t now_us, uint64_t) {
        if (kind == emu::WaitKind::kKey && !key_wait_seen) {
            key_wait_seen = true;
            key_wait_us = now_us;
        }
    };
    if (!vhost::Run(probe).stalled_at_key_wait || !key_wait_seen) {
        error = "the show never waited for its key";
        return false;
    }

    recording = Recording{};
    recording.key_us = key_wait_us + options.hold_panel_us;
    // The player's view of an 80x25 truecolour terminal, taken over at the
    // power-on screen the virtual host starts from.
    static Observer observer;
    observer = Observer{};
    observer.recording = &recording;
    vhost::Options run;
    run.command_tail = options.command_tail;
    run.keys.push_back({recording.key_us, vhost::kKeySpace});
    run.prepare = [] {
        // A recording's player's terminal, as xterm's, erases in the background
        // in force: a mode set's blank screen costs one clear, not 2,000
        // painted blanks.
        terminal::Capabilities capabilities = terminal::XtermCapabilities(terminal::ColourMode::kTrueColour);
        capabilities.erases_in_background = true;
        terminal::StartView(observer.view, emu::g_machine, capabilities, emu::kColumns, emu::kRows);
    };
    run.on_wait = [](emu::WaitKind kind, uint64_t now_us, uint64_t) { observer.OnWait(kind, now_us); };
    run.on_present = [](uint64_t now_us) { observer.Draw(now_us); };
    const vhost::Outcome outcome = vhost::Run(run);

    recording.end_us = outcome.end_us;
    recording.exit_code = outcome.exit_code;
    terminal::RenderExit(observer.view, emu::g_machine, observer.frame);
    observer.Emit(outcome.end_us);
    Shoot(outcome.end_us, observer.shot);
    observer.Keep(observer.shot);
    if (observer.scenes_found != kClosing || outcome.exit_code != 0 || outcome.stalled_at_key_wait) {
        error = "the show ended before all its scenes were shown";
        return false;
    }
    recording.scenes[kClosing] = observer.shot;
    return true;
}

}  // namespace exporter
