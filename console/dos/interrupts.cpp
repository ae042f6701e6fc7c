// The two vectors the program takes over, and the code they point to.
#include "console/dos/dos_state.h"
#include "console/dos/real_mode.h"

// An interrupt can arrive with any DS, so the handler reaches the flag through
// CS, which in a .COM is the program's one segment. It ends with a 16-bit
// iret: g++'s 16-bit mode would otherwise assemble a 32-bit one and pop six
// bytes. DOS's Ctrl-C check (interrupt 23h) gets a bare iret, which tells DOS
// to carry on: without it, a ^C that DOS notices in one of its calls would end
// the program with interrupt 1Bh still pointing into freed memory.
asm(R"(
    .section .text.break_handlers,"ax"
    .globl BiosBreakHandler
    .globl DosCtrlCHandler
BiosBreakHandler:
    movb $1, %cs:g_break_flag
DosCtrlCHandler:
    iretw
)");

extern "C" void BiosBreakHandler();
extern "C" void DosCtrlCHandler();

namespace dos {

namespace {

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

constexpr uint8_t kBiosBreakVector = 0x1B;
constexpr uint8_t kDosCtrlCVector = 0x23;

FarPointer g_saved_break_vector;
FarPointer g_saved_ctrl_c_vector;

// DOS returns the vector in ES:BX, and the compiler relies on ES = DS.
FarPointer GetVector(uint8_t vector) {
    FarPointer pointer;
    uint16_t ax = static_cast<uint16_t>(0x3500 | vector);
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
                 : "+a"(ax), "=b"(pointer.offset), "=d"(pointer.segment)
                 :
                 : "cc", "memory");
    return pointer;
}

// DOS takes the new vector in DS:DX; DS is put back at once.
void SetVector(uint8_t vector, FarPointer pointer) {
    uint16_t ax = static_cast<uint16_t>(0x2500 | vector);
    asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax)
                 : "r"(pointer.segment), "d"(pointer.offset)
                 : "cc", "memory");
}

FarPointer Here(void (*handler)()) {
    return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler)), CodeSegment()};
}

}  // namespace

void SaveBreakVectors() {
    g_saved_break_vector = GetVector(kBiosBreakVector);
    g_saved_ctrl_c_vector = GetVector(kDosCtrlCVector);
}

void HookCtrlCVector() { SetVector(kDosCtrlCVector, Here(DosCtrlCHandler)); }

void HookBreakVector() { SetVector(kBiosBreakVector, Here(BiosBreakHandler)); }

void RestoreBreakVectors() {
    SetVector(kBiosBreakVector, g_saved_break_vector);
    SetVector(kDosCtrlCVector, g_saved_ctrl_c_vector);
}

}  // namespace dos
