// SNAPSHOT [N]: stays resident on the video BIOS and, at the Nth mode set
// from now (interrupt 10h, function 00h; N is 1 to 9, 1 if not given), writes
// the screen as it stands just before that set to file SNAP.BIN: 25 rows of
// 80 cells (character, attribute) from B800:0000, the cursor's column and row
// from 0, the video mode and a zero byte, then vectors 1Bh and 23h (offset,
// segment each) as the running program has them. The board ad's first mode set of
// its own comes right after its opening darkening, so this is the only way to
// see what it wrote on the screen as found (its identification line).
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
    testb %ah, %ah
    jne 2f
    cmpb $0, %cs:snapshot_countdown
    je 2f
    decb %cs:snapshot_countdown
    jne 2f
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
    movb 0x49, %al
    movb %al, %es:snapshot_mode
    xorw %ax, %ax
    movw %ax, %ds
    movw $0x6C, %si
    movw $snapshot_vectors, %di
    movsw
    movsw
    movw $0x8C, %si
    movsw
    movsw
    pushw %cs
    popw %ds
    movw $0x3C00, %ax
    xorw %cx, %cx
    movw $snapshot_name, %dx
    int $0x21
    jc 1f
    movw %ax, %bx
    movw $0x4000, %ax
    movw $4012, %cx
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
    .globl snapshot_countdown
old_video_vector:
    .word 0, 0
snapshot_countdown:
    .byte 1
snapshot_name:
    .asciz "SNAP.BIN"

    .section .bss.mode_set_hook,"aw",@nobits
snapshot_cells:
    .skip 4000
snapshot_cursor:
    .skip 2
snapshot_mode:
    .skip 2
snapshot_vectors:
    .skip 8
    .code16gcc
)");

extern "C" void ModeSetHook();
extern "C" uint16_t old_video_vector[2];
extern "C" uint8_t snapshot_countdown;

uint8_t HelperMain() {
    char word[4];
    helper::FirstWord(word, sizeof word);
    if (word[0] != 0) {
        if (word[0] < '1' || word[0] > '9' || word[1] != 0) return 1;
        snapshot_countdown = static_cast<uint8_t>(word[0] - '0');
    }
    helper::HookVector(0x10, ModeSetHook, old_video_vector);
    helper::StayResident();
}
