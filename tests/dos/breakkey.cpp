// BREAKKEY [TICKS]: stays resident and presses Ctrl-Break once, as the BIOS
// does for the real key: it stores the empty keystroke 0000h in the keyboard
// buffer and calls interrupt 1Bh. DOSBox cannot produce Ctrl-Break from a
// keyboard, so this is how the tests press it.
//
// Without TICKS it presses it at the next program's first key read
// (interrupt 16h, function 00h or 10h), which then goes on and returns that
// keystroke: a break at the ad panel's key wait. With TICKS it presses it
// from the timer tick (interrupt 1Ch) that many ticks of 55 ms from now,
// whatever the program is doing. Then it only passes calls on.
#include "helper.h"

asm(R"(
    .code16
    .section .text.break_hooks,"ax"
    .globl KeyboardHook
    .globl TimerHook
KeyboardHook:
    cmpb $0, %cs:break_armed
    je 1f
    testb $0xEF, %ah
    jne 1f
    call press_ctrl_break
1:
    ljmpw *%cs:old_vector

TimerHook:
    cmpb $0, %cs:break_armed
    je 1f
    decw %cs:break_ticks
    jne 1f
    call press_ctrl_break
1:
    ljmpw *%cs:old_vector

press_ctrl_break:
    movb $0, %cs:break_armed
    pushw %ax
    pushw %cx
    movw $0x0500, %ax
    xorw %cx, %cx
    int $0x16
    int $0x1B
    popw %cx
    popw %ax
    retw

    .section .data.break_hooks,"aw"
    .globl old_vector
    .globl break_ticks
old_vector:
    .word 0, 0
break_ticks:
    .word 0
break_armed:
    .byte 1
    .code16gcc
)");

extern "C" void KeyboardHook();
extern "C" void TimerHook();
extern "C" uint16_t old_vector[2];
extern "C" uint16_t break_ticks;

uint8_t HelperMain() {
    char word[8];
    helper::FirstWord(word, sizeof word);
    if (word[0] == 0) {
        helper::HookVector(0x16, KeyboardHook, old_vector);
    } else {
        for (const char* c = word; *c != 0; ++c) {
            if (*c < '0' || *c > '9') return 1;
            break_ticks = static_cast<uint16_t>(break_ticks * 10 + (*c - '0'));
        }
        if (break_ticks == 0) return 1;
        helper::HookVector(0x1C, TimerHook, old_vector);
    }
    helper::StayResident();
}
