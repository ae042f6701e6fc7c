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
// (a port that reads all ones, or nothing there at all) costs this per call
// instead of hanging the show.
constexpr uint32_t kRetraceWaitLimitCounts = 4 * dos::kPitCountsPerMs * 1000 / 70;

}  // namespace

// Two loops: the first lets a retrace already under way run out, so the
// second sees the very start of the next one. One loop alone would return at
// once in the middle of a retrace, and two calls could share one frame.
void WaitForRetrace() {
    dos::PitStopwatch watch;
    dos::StartStopwatch(watch);
    while ((dos::InPort(kInputStatus1) & kVerticalRetrace) != 0 &&
           dos::ElapsedCounts(watch) < kRetraceWaitLimitCounts) {
    }
    while ((dos::InPort(kInputStatus1) & kVerticalRetrace) == 0 &&
           dos::ElapsedCounts(watch) < kRetraceWaitLimitCounts) {
    }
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
