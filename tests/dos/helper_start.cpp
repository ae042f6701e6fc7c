// Start-up shared by the test helpers: the same entry as MIREWAY.COM's (clear
// .bss, clean ESP, a 32-bit call, since g++'s 16-bit code returns with a
// 32-bit ret), then the helper's result as its exit code.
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
    calll HelperMain
    movb $0x4C, %ah
    int $0x21
)");
