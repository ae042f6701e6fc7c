// The five display operations on a VGA: its ports and the video BIOS.
#include "console/dos/pit_clock.h"
#include "console/dos/real_mode.h"
#include "console/platform.h"

namespace {

constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

// Four frames of the 70 Hz text mode. A display that never signals a retrace
// (a port that reads all ones, or nothing there at all) costs this once.
constexpr uint32_t kRetraceWaitLimitCounts = 4 * dos::kPitCountsPerMs * 1000 / 70;

// One frame of mode 3 (800 x 449 dots at 25.175 MHz, 70.086 Hz) in PIT
// counts: 2,386,364 counts a second x 359,200 / 25,175,000.
constexpr uint32_t kFrameCounts = 34050;

// Set once a wait has run into its bound: from then on the retrace is taken
// from a frame clock kept by the PIT, each frame measured from the last.
bool g_frame_clock_running;
dos::PitStopwatch g_frame_clock;

bool InRetrace() { return (dos::InPort(kInputStatus1) & kVerticalRetrace) != 0; }

}  // namespace

// Two loops: the first lets a retrace already under way run out, so the
// second sees the very start of the next one. One loop alone would return at
// once in the middle of a retrace, and two calls could share one frame.
//
// Without a retrace signal, a wait lasts until one frame has passed since the
// last one returned; the work between two waits falls inside the frame. The
// stopwatch sees at most one turn of the counter, so a wait after a long
// pause lasts at most one frame: the frames nobody waited for are not made up.
void WaitForRetrace() {
    if (g_frame_clock_running) {
        while (dos::ElapsedCounts(g_frame_clock) < kFrameCounts) {
        }
        dos::StartStopwatch(g_frame_clock);
        return;
    }
    dos::PitStopwatch watch;
    dos::StartStopwatch(watch);
    while (InRetrace())
        if (dos::ElapsedCounts(watch) >= kRetraceWaitLimitCounts) goto no_retrace;
    while (!InRetrace())
        if (dos::ElapsedCounts(watch) >= kRetraceWaitLimitCounts) goto no_retrace;
    return;
no_retrace:
    g_frame_clock_running = true;
    dos::StartStopwatch(g_frame_clock);
}

void ReadPaletteEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    dos::OutPort(kDacReadIndex, index);
    red = dos::InPort(kDacData);
    green = dos::InPort(kDacData);
    blue = dos::InPort(kDacData);
}

void WritePaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    dos::OutPort(kDacWriteIndex, index);
    dos::OutPort(kDacData, red);
    dos::OutPort(kDacData, green);
    dos::OutPort(kDacData, blue);
}

void ResetTextMode() {
    uint16_t ax = 0x0003, bx = 0, cx = 0, dx = 0;
    dos::VideoBios(ax, bx, cx, dx);
}

void SetCursorShape(uint8_t start_value, uint8_t end_value) {
    uint16_t ax = 0x0100, bx = 0, cx = static_cast<uint16_t>(start_value << 8 | end_value), dx = 0;
    dos::VideoBios(ax, bx, cx, dx);
}
