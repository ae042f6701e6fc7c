// The five display operations on the emulated VGA, each the same port or BIOS
// sequence a real PC would run.
#include "console/emulated/machine/host.h"
#include "console/emulated/machine/machine.h"
#include "console/platform.h"

// Whether or not a retrace is running now, the one to wait for starts with
// the next frame: one already under way has to pass first.
void WaitForRetrace() {
    ++emu::g_machine.retrace_waits;
    emu::HostWaitUntilUs(emu::FrameStartUs(emu::FrameAt(emu::HostNowUs()) + 1), emu::WaitKind::kRetrace);
}

// The DAC's data port reads the same at any moment: no time passes on the
// emulated machine for it, and no host clock is read (the darkenings read
// 255 entries a frame).
void ReadPaletteEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    emu::WritePort(0x3C7, index);
    red = emu::ReadDacData();
    green = emu::ReadDacData();
    blue = emu::ReadDacData();
}

void WritePaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    emu::WritePort(0x3C8, index);
    emu::WritePort(0x3C9, red);
    emu::WritePort(0x3C9, green);
    emu::WritePort(0x3C9, blue);
}

void ResetTextMode() {
    emu::SetMode3();
    emu::HostPresent();
}

void SetCursorShape(uint8_t start_value, uint8_t end_value) {
    emu::g_machine.cursor_start = start_value;
    emu::g_machine.cursor_end = end_value;
    emu::HostPresent();
}
