// ARGS [/255]: writes what the DOS platform's own ArgumentCount and
// ArgumentText make of this helper's command line: "count N", then "K:TEXT"
// for each argument K from 0 to N, one a line.
//
// With /255 as the first word, the command tail in the program segment prefix
// is first replaced by a blank and 126 letters a, and its length byte by 255,
// which no DOS hands over: the platform must still read only the 127 bytes the
// field holds, not the code that follows it at 100h.
#include "console/platform.h"
#include "helper.h"

namespace {

char g_line[300];

void WriteLine(uint16_t length) {
    g_line[length++] = '\r';
    g_line[length++] = '\n';
    helper::Write(1, g_line, length);
}

void OverfillCommandTail() {
    volatile uint8_t* tail = reinterpret_cast<volatile uint8_t*>(reinterpret_cast<uintptr_t>(psp_command_tail));
    tail[0] = ' ';
    for (uint8_t i = 1; i < 127; ++i) tail[i] = 'a';
    *reinterpret_cast<volatile uint8_t*>(reinterpret_cast<uintptr_t>(&psp_command_tail_length)) = 255;
    asm volatile("" : : : "memory");
}

}  // namespace

uint8_t HelperMain() {
    char word[8];
    helper::FirstWord(word, sizeof word);
    if (word[0] == '/' && word[1] == '2' && word[2] == '5' && word[3] == '5' && word[4] == 0) OverfillCommandTail();

    const uint32_t count = ArgumentCount();
    uint16_t length = 0;
    for (const char c : "count ")
        if (c) g_line[length++] = c;
    length = static_cast<uint16_t>(length + helper::Decimal(count, g_line + length));
    WriteLine(length);
    for (uint32_t n = 0; n <= count; ++n) {
        const Text text = ArgumentText(n);
        length = helper::Decimal(n, g_line);
        g_line[length++] = ':';
        for (uint8_t i = 0; i < text.length; ++i) g_line[length++] = text.chars[i];
        WriteLine(length);
    }
    return 0;
}
