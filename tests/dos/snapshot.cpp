// SNAPSHOT: stays resident on the video BIOS and, at the next program's first
// mode set (interrupt 10h, function 00h), writes the screen as it stands just
// before it to file SNAP.BIN: 25 rows of 80 cells (character, attribute) from
// B800:0000, then the cursor's column and row from 0. The board ad's first
// mode set comes right after its opening darkening, so this is the only way
// to see what it wrote on the screen as found (its identification line).
//
// The program calls the video BIOS from its main flow, never from inside DOS,
// so the hook may call DOS itself to write the file. Fires once, then only
// passes calls on.
#include "helper.h"

asm(R"(
    .code16
    .section .text.mode_set_hook,"ax"
    .globl ModeSetHook
ModeSetHook:
    cmpb $0, %cs:snapshot_armed
    je 2f
    testb %ah, %ah
    jne 2f
    movb $0, %cs:snapshot_armed
    pushaw
    pushw %ds
    pushw %es
    cld
    pushw %cs
    popw %es
    movw $0xB800, %ax
    movw %ax, %ds
    xorw %si, %si
    movw $snapshot_cells, %di
    movw $2000, %cx
    rep movsw
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x50, %ax
    movw %ax, %es:snapshot_cursor
    pushw %cs
    popw %ds
    movw $0x3C00, %ax
    xorw %cx, %cx
    movw $snapshot_name, %dx
    int $0x21
    jc 1f
    movw %ax, %bx
    movw $0x4000, %ax
    movw $4002, %cx
    movw $snapshot_cells, %dx
    int $0x21
    movw $0x3E00, %ax
    int $0x21
1:
    popw %es
    popw %ds
    popaw
2:
    ljmpw *%cs:old_video_vector

    .section .data.mode_set_hook,"aw"
    .globl old_video_vector
old_video_vector:
    .word 0, 0
snapshot_armed:
    .byte 1
snapshot_name:
    .asciz "SNAP.BIN"

    .section .bss.mode_set_hook,"aw",@nobits
snapshot_cells:
    .skip 4000
snapshot_cursor:
    .skip 2
    .code16gcc
)");

extern "C" void ModeSetHook();
extern "C" uint16_t old_video_vector[2];

uint8_t HelperMain() {
    helper::HookVector(0x10, ModeSetHook, old_video_vector);
    helper::StayResident();
}
