// RECORD: writes "exit N ticks T" to standard output: the exit code of the
// program that ran before it (DOS keeps it for function 4Dh; DOSBox's own
// exit status is always 0) and the BIOS timer tick count at this moment.
#include "helper.h"

uint8_t HelperMain() {
    uint16_t ax = 0x4D00;
    helper::Dos(ax, 0, 0, nullptr);
    uint16_t ticks_low, ticks_high;
    asm volatile(
        "pushw %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\t"
        "movw %%es:0x6C, %0\n\tmovw %%es:0x6E, %1\n\tpopw %%es"
        : "=r"(ticks_low), "=r"(ticks_high)
        :
        : "ax", "memory");
    char line[40];
    uint8_t length = 0;
    for (const char c : "exit ")
        if (c) line[length++] = c;
    length = static_cast<uint8_t>(length + helper::Decimal(ax & 0xFF, line + length));
    for (const char c : " ticks ")
        if (c) line[length++] = c;
    length = static_cast<uint8_t>(length +
                                  helper::Decimal(static_cast<uint32_t>(ticks_high) << 16 | ticks_low, line + length));
    line[length++] = '\r';
    line[length++] = '\n';
    return helper::Write(1, line, length) ? 0 : 1;
}
