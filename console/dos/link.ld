/* A .COM: one segment, loaded at offset 100h behind the program segment
   prefix. Linked to ELF so that section garbage collection works, then
   copied out flat. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

psp_environment_segment = 0x2C;
psp_command_tail_length = 0x80;
psp_command_tail = 0x81;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
