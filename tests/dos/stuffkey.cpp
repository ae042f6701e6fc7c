// STUFFKEY hhhh: puts keystroke hhhh (scan code high, character low, in hex)
// into the BIOS keyboard buffer, where it waits for the next program that
// reads the keyboard. Exit code 1 if the tail is no keystroke or the buffer
// is full.
#include "helper.h"

uint8_t HelperMain() {
    char word[8];
    helper::FirstWord(word, sizeof word);
    uint16_t keystroke;
    if (!helper::ParseHex(word, 4, keystroke)) return 1;
    uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(keystroke) : "cc", "memory");
    return static_cast<uint8_t>(ax);
}
