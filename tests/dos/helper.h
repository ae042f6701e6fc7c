// What the test helpers share: their entry, the command tail, and DOS file
// output with the carry flag checked.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Called by the start-up code; the result is the helper's exit code.
extern "C" uint8_t HelperMain();

extern "C" const uint8_t psp_command_tail_length;
extern "C" const uint8_t psp_command_tail[];
extern "C" uint8_t __bss_end[];

namespace helper {

// Word `n` (from 0) of the command tail, zero-terminated in `out`; empty when
// there are fewer words.
inline void Word(uint8_t n, char* out, size_t capacity) {
    size_t at = 0, length = 0;
    const size_t tail_length = psp_command_tail_length > 127 ? 127 : psp_command_tail_length;
    for (uint8_t word = 0;; ++word) {
        while (at < tail_length && psp_command_tail[at] <= ' ') ++at;
        if (word == n) break;
        while (at < tail_length && psp_command_tail[at] > ' ') ++at;
    }
    while (at < tail_length && psp_command_tail[at] > ' ' && length + 1 < capacity)
        out[length++] = static_cast<char>(psp_command_tail[at++]);
    out[length] = 0;
}

inline void FirstWord(char* out, size_t capacity) { Word(0, out, capacity); }

// Exactly `digits` hex digits, upper or lower case.
inline bool ParseHex(const char* text, uint8_t digits, uint16_t& value) {
    value = 0;
    uint8_t count = 0;
    for (; text[count] != 0; ++count) {
        const char c = text[count];
        const uint8_t digit = static_cast<uint8_t>(c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (digit > 15) return false;
        value = static_cast<uint16_t>(value << 4 | digit);
    }
    return count == digits;
}

// DOS function AH in `ax`; false when DOS reports an error by the carry flag.
inline bool Dos(uint16_t& ax, uint16_t bx, uint16_t cx, const void* dx) {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "=@ccc"(failed)
                 : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(dx)))
                 : "memory");
    return !failed;
}

inline bool Write(uint16_t handle, const void* data, uint16_t length) {
    uint16_t ax = 0x4000;
    return Dos(ax, handle, length, data) && ax == length;
}

// Creates (or truncates) the named file; 0 when that fails.
inline uint16_t Create(const char* name) {
    uint16_t ax = 0x3C00;
    return Dos(ax, 0, 0, name) ? ax : 0;
}

inline void Close(uint16_t handle) {
    uint16_t ax = 0x3E00;
    Dos(ax, handle, 0, nullptr);
}

// Decimal digits of `value` at `out`; returns how many.
inline uint8_t Decimal(uint32_t value, char* out) {
    char digits[10];
    uint8_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint8_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

// Points `vector` at `handler` in this program, keeping the old one (offset,
// segment) in `old` for the handler to pass calls on to.
inline void HookVector(uint8_t vector, void (*handler)(), uint16_t (&old)[2]) {
    uint16_t ax = static_cast<uint16_t>(0x3500 | vector);
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
                 : "+a"(ax), "=b"(old[0]), "=d"(old[1])
                 :
                 : "cc", "memory");
    ax = static_cast<uint16_t>(0x2500 | vector);
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler)))
                 : "cc", "memory");
}

// Ends, keeping everything up to the end of .bss (PSP included) in memory.
[[noreturn]] inline void StayResident() {
    const uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) >> 4);
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x3100)), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

}  // namespace helper
