// DUMP NAME: writes the machine state the tests check to file NAME, as raw
// bytes (read by dos_dump.py):
//      0  4000  text memory at B800:0000, 25 rows of 80 cells (char, attribute)
//   4000   768  the DAC, entries 0-255, red green blue
//   4768     2  cursor column and row from 0 (video BIOS function 03h, page 0)
//   4770     2  cursor end and start value as the BIOS holds them (CL, CH)
//   4772     2  the CRTC's cursor start (0Ah) and cursor end (0Bh) registers
//   4774     2  video mode and the screen's rows less 1 from the BIOS data area
//   4776  1024  the interrupt vector table at 0000:0000
//   5800     4  the keyboard buffer's head and tail (BIOS data area 1Ah, 1Ch)
// Exit code 1 if the file cannot be written.
#include "console/dos/real_mode.h"
#include "helper.h"

namespace {

constexpr uint16_t kTextBytes = 4000;
constexpr uint16_t kDacBytes = 768;
constexpr uint16_t kVectorBytes = 1024;

struct Dump {
    uint8_t text[kTextBytes];
    uint8_t dac[kDacBytes];
    uint8_t cursor_column, cursor_row;
    uint8_t cursor_end, cursor_start;
    uint8_t crtc_cursor_start, crtc_cursor_end;
    uint8_t video_mode, screen_rows_less_1;
    uint8_t vectors[kVectorBytes];
    uint16_t keyboard_head, keyboard_tail;
};
static_assert(sizeof(Dump) == 5804);

Dump g_dump;

void CopyFar(uint16_t segment, uint8_t* out, uint16_t length) {
    dos::LoadFs(segment);
    for (uint16_t i = 0; i < length; ++i) out[i] = dos::FsReadByte(i);
}

uint8_t CrtcRegister(uint8_t index) {
    dos::OutPort(0x3D4, index);
    return dos::InPort(0x3D5);
}

}  // namespace

uint8_t HelperMain() {
    char name[64];
    helper::FirstWord(name, sizeof name);

    CopyFar(0xB800, g_dump.text, kTextBytes);
    dos::OutPort(0x3C7, 0);
    for (uint16_t i = 0; i < kDacBytes; ++i) g_dump.dac[i] = dos::InPort(0x3C9);
    uint16_t ax = 0x0300, bx = 0, cx = 0, dx = 0;
    dos::VideoBios(ax, bx, cx, dx);
    g_dump.cursor_column = static_cast<uint8_t>(dx);
    g_dump.cursor_row = static_cast<uint8_t>(dx >> 8);
    g_dump.cursor_end = static_cast<uint8_t>(cx);
    g_dump.cursor_start = static_cast<uint8_t>(cx >> 8);
    g_dump.crtc_cursor_start = CrtcRegister(0x0A);
    g_dump.crtc_cursor_end = CrtcRegister(0x0B);
    dos::LoadFs(dos::kBiosDataSegment);
    g_dump.video_mode = dos::FsReadByte(dos::kBiosVideoMode);
    g_dump.screen_rows_less_1 = dos::FsReadByte(dos::kBiosScreenRowsLess1);
    g_dump.keyboard_head = dos::FsReadWord(0x1A);
    g_dump.keyboard_tail = dos::FsReadWord(0x1C);
    CopyFar(0x0000, g_dump.vectors, kVectorBytes);

    const uint16_t handle = helper::Create(name);
    if (handle == 0) return 1;
    const bool written = helper::Write(handle, &g_dump, sizeof g_dump);
    helper::Close(handle);
    return written ? 0 : 1;
}
