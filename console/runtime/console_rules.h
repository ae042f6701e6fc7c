// The console's rules that do not depend on the machine beneath it: how
// SetForeground and SetBackground change TextAttribute, and how a BIOS
// keystroke becomes the character WaitForKey returns. Every console uses
// these; inline, so the DOS build pays nothing for sharing them.
#pragma once

#include <stdint.h>

// A colour above 15 keeps its low four bits and turns on blink. The
// background bits survive; the foreground and blink bits are replaced.
inline uint8_t AttributeWithForeground(uint8_t attribute, uint8_t colour) {
    if (colour & 0xF0) colour = static_cast<uint8_t>((colour & 0x0F) | 0x80);
    return static_cast<uint8_t>((attribute & 0x70) | colour);
}

// Only the colour's low three bits count; foreground and blink survive.
inline uint8_t AttributeWithBackground(uint8_t attribute, uint8_t colour) {
    return static_cast<uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

// The second half of an extended key, held for the next WaitForKey.
struct HeldScanCode {
    bool held;
    uint8_t scan_code;
};

// True, with the scan code, when an extended key's second half is waiting.
inline bool TakeHeldScanCode(HeldScanCode& held, uint8_t& character) {
    if (!held.held) return false;
    held.held = false;
    character = held.scan_code;
    return true;
}

// An extended key (character 0) gives 0 now and holds its scan code; the
// empty keystroke the BIOS stores for Ctrl-Break reads as 3.
inline uint8_t CharacterOfKeystroke(uint16_t keystroke, HeldScanCode& held) {
    if (keystroke == 0x0000) return 3;
    const uint8_t character = static_cast<uint8_t>(keystroke & 0xFF);
    if (character == 0) held = {true, static_cast<uint8_t>(keystroke >> 8)};
    return character;
}
