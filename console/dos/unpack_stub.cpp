// The front of a packed .COM (see pack_com.py): unpacks the program behind it
// to offset 100h, where DOS would have loaded it, and jumps there.
//
// The stub runs where the output goes, so it first copies itself and the
// packed data up to 8000h and carries on from the copy. The copy leaves the
// stack alone (DOS puts SP at FFFEh) but needs the full 64 KB segment; DOS
// gives a .COM less only when memory is short, and then puts SP at the end of
// what it gave, so a low SP ends the program at once with exit code 8, DOS's
// own code for too little memory. What unpacks at
// 100h is the unpacked .COM byte for byte, start-up code first, so it clears
// its own .bss as usual; the packed copy above it is never looked at again.
//
// The packed data is LZSS: a control byte whose bits, lowest first, say what
// each of the next eight items is; 1 is a literal byte, 0 a little-endian
// word holding the distance back (1-4095) in its upper 12 bits and the length
// less 3 (3-18 bytes) in its lower 4. rep movsb copies forwards one byte at a
// time, so a match may overlap the bytes it produces.
//
// Written for .code16: only 16-bit registers, and short jumps that work
// wherever the code runs. The last word is the packed data's length, which
// the packer fills in.
asm(R"(
    .section .text.start,"ax"
    .code16
    .globl _start
    .equ high_copy, 0x8000
    .equ copy_bytes, 0x7000
_start:
    cmpw $0xFFF0, %sp
    jb too_little_memory
    cld
    movw $0x100, %si
    movw $high_copy, %di
    movw $copy_bytes, %cx
    rep movsb
    movw $(high_copy + unpack - _start), %ax
    jmp *%ax
unpack:
    movw $(high_copy + packed - _start), %si
    movw %si, %bp
    addw (high_copy + packed_length - _start), %bp
    movw $0x100, %di
next_control:
    lodsb
    movb %al, %bl
    movb $8, %bh
next_item:
    cmpw %bp, %si
    jae unpacked
    shrb $1, %bl
    jnc copy_match
    movsb
    jmp item_done
copy_match:
    lodsw
    movw %ax, %cx
    andw $0x0F, %cx
    addw $3, %cx
    shrw $4, %ax
    pushw %si
    movw %di, %si
    subw %ax, %si
    rep movsb
    popw %si
item_done:
    decb %bh
    jnz next_item
    jmp next_control
unpacked:
    movw $0x100, %ax
    jmp *%ax
too_little_memory:
    movw $0x4C08, %ax
    int $0x21
packed_length:
    .word 0
packed:
    .code16gcc
)");
