// BREAKKEY: stays resident on the BIOS keyboard service and turns the next
// program's first read of a key (interrupt 16h, function 00h or 10h) into a
// Ctrl-Break, as the BIOS makes one: it stores the empty keystroke 0000h and
// calls interrupt 1Bh, then lets the read go on, which returns that
// keystroke. DOSBox cannot produce Ctrl-Break from a keyboard, so this is how
// the tests press it at the ad panel's key wait. Fires once, then only passes
// calls on.
#include "helper.h"

asm(R"(
    .code16
    .section .text.keyboard_hook,"ax"
    .globl KeyboardHook
KeyboardHook:
    cmpb $0, %cs:hook_armed
    je 1f
    testb $0xEF, %ah
    jne 1f
    movb $0, %cs:hook_armed
    pushw %ax
    pushw %cx
    movw $0x0500, %ax
    xorw %cx, %cx
    pushfw
    lcallw *%cs:old_keyboard_vector
    int $0x1B
    popw %cx
    popw %ax
1:
    ljmpw *%cs:old_keyboard_vector

    .section .data.keyboard_hook,"aw"
    .globl old_keyboard_vector
old_keyboard_vector:
    .word 0, 0
hook_armed:
    .byte 1
    .code16gcc
)");

extern "C" void KeyboardHook();
extern "C" uint16_t old_keyboard_vector[2];

uint8_t HelperMain() {
    helper::HookVector(0x16, KeyboardHook, old_keyboard_vector);
    helper::StayResident();
}
