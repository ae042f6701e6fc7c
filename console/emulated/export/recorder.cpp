// The recorder: the virtual host's observers turned into a timeline, the
// scenes and the player's frames.
#include "console/emulated/export/recorder.h"

#include <string.h>

#include "console/emulated/terminal/render.h"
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
    bool darkening = false;
    bool holding = false;  // a wait other than a retrace has been seen since the last darkening
    ScreenShot held;       // the screen at that wait
    ScreenShot shot;

    void Draw(uint64_t now_us) {
        terminal::RenderFrame(view, frame);
        Emit(now_us);
    }

    void Emit(uint64_t now_us) {
        if (frame.empty()) return;
        recording->cast.push_back({now_us, false, frame});
        frame.clear();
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

    // A scene is complete at the last wait before the darkening that takes
    // it away: the credit and the name and number at their holds, the panel
    // at its key wait. The opening darkening follows no such wait.
    void OnWait(emu::WaitKind kind, uint64_t now_us) {
        Shoot(now_us, shot);
        Keep(shot);
        if (kind == emu::WaitKind::kRetrace) {
            if (!darkening && holding && scenes_found < kClosing) recording->scenes[scenes_found++] = held;
            darkening = true;
            holding = false;
        } else {
            darkening = false;
            holding = true;
            held = shot;
        }
        if (kind == emu::WaitKind::kKey) {
            recording->key_wait_us = now_us;
            recording->cast.push_back({now_us, true, "panel"});
        } else {
            // The terminal player draws before every wait of the clock.
            Draw(now_us);
        }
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
        terminal::StartView(observer.view, terminal::ColourMode::kTrueColour, false, emu::kColumns, emu::kRows);
    };
    run.on_wait = [](emu::WaitKind kind, uint64_t now_us, uint64_t) { observer.OnWait(kind, now_us); };
    run.on_present = [](uint64_t now_us) { observer.Draw(now_us); };
    const vhost::Outcome outcome = vhost::Run(run);

    recording.end_us = outcome.end_us;
    recording.exit_code = outcome.exit_code;
    terminal::RenderExit(observer.view, observer.frame);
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
