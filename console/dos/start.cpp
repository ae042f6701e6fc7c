// The .COM's first bytes. DOS enters at offset 100h with CS = DS = ES = SS on
// the program segment prefix and SP near the top of the segment.
//
// .bss is cleared here: DOS does not, and a program run after another one
// finds that one's leftovers there. ESP's upper half is cleared because
// g++'s 16-bit code addresses its arguments through the full ESP. The core is
// entered with a 32-bit call, since every function g++ compiles in this mode
// returns with a 32-bit ret that pops four bytes. RunBoardAd never returns
// (_Z10RunBoardAdv is its mangled name).
asm(R"(
    .section .text.start,"ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll _Z10RunBoardAdv
)");
