// The few machine instructions the DOS platform needs that C++ cannot say:
// port I/O, far memory through FS, and the BIOS and DOS software interrupts.
//
// g++ -m16 assumes DS = ES = SS for the whole program and uses ES:EDI for its
// own inlined string instructions, so far memory goes through FS, which it
// never touches. A 32-bit offset from DS past 0FFFFh is no substitute: the
// 386 faults on the segment limit, though DOSBox lets it through.
#pragma once

#include <stdint.h>

namespace dos {

inline uint8_t InPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

// In a .COM the program's one segment, where it was loaded.
inline uint16_t CodeSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// FS stays loaded until the next LoadFs; every far access below goes through
// it. Reload it after anything that might not preserve it.
inline void LoadFs(uint16_t segment) { asm volatile("movw %w0, %%fs" : : "r"(segment)); }

inline uint8_t FsReadByte(uint16_t offset) {
    uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(static_cast<uint32_t>(offset)));
    return value;
}

inline uint16_t FsReadWord(uint16_t offset) {
    uint16_t value;
    asm volatile("movw %%fs:(%1), %0" : "=r"(value) : "r"(static_cast<uint32_t>(offset)));
    return value;
}

inline void FsWriteWord(uint16_t offset, uint16_t value) {
    asm volatile("movw %0, %%fs:(%1)" : : "r"(value), "r"(static_cast<uint32_t>(offset)));
}

// The BIOS data area, where the video BIOS keeps the mode, the screen's size
// and the active page.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBiosVideoMode = 0x49;        // byte
constexpr uint16_t kBiosScreenColumns = 0x4A;    // word
constexpr uint16_t kBiosPageStart = 0x4E;        // word, byte offset in text memory
constexpr uint16_t kBiosActivePage = 0x62;       // byte
constexpr uint16_t kBiosScreenRowsLess1 = 0x84;  // byte, EGA and later
constexpr uint16_t kBiosKeyboardFlags3 = 0x96;   // byte, bit 4: a 101/102-key keyboard

// Some BIOSes trash BP in their video service, so it is saved around the call;
// SI and DI are declared lost for the same reason.
inline void VideoBios(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "si", "di", "cc", "memory");
}

// Interrupt 21h with DS:DX pointing into the program itself.
inline uint16_t Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, const void* dx = nullptr) {
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx)
                 : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(dx)))
                 : "cc", "memory");
    return ax;
}

}  // namespace dos
