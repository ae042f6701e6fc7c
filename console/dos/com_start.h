// The first bytes of every .COM this project builds: MIREWAY.COM and the test
// helpers enter the same way and differ only in what they call.
//
// DOS enters at offset 100h with CS = DS = ES = SS on the program segment
// prefix and SP near the top of the segment. .bss is cleared here: DOS does
// not, and a program run after another one finds that one's leftovers there.
// ESP's upper half is cleared because g++'s 16-bit code addresses its
// arguments through the full ESP. The entry is called with a 32-bit call,
// since every function g++ compiles in this mode returns with a 32-bit ret
// that pops four bytes.
#pragma once

// `entry` is the assembler name of the function to call; `after_entry` is the
// code that follows its return, if it returns.
#define MIREWAY_COM_START(entry, after_entry) \
    asm(".section .text.start,\"ax\"\n"       \
        ".globl _start\n"                     \
        "_start:\n"                           \
        "    cld\n"                           \
        "    movzwl %sp, %esp\n"              \
        "    movw $__bss_start, %di\n"        \
        "    movw $__bss_end, %cx\n"          \
        "    subw %di, %cx\n"                 \
        "    xorb %al, %al\n"                 \
        "    rep stosb\n"                     \
        "    calll " entry "\n" after_entry)
