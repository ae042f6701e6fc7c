// The PC keyboard as the BIOS reports it: the keystroke (scan code high,
// character low) for a byte a terminal sends, for Alt with a key, and for the
// final bytes and numbers of the terminals' key sequences.
#pragma once

#include <stdint.h>

namespace terminal {

// A key the PC keyboard has no code for still has to be one keystroke with
// character 0, and scan code 0 would make it the empty keystroke that stands
// for Ctrl-Break; this scan code is otherwise unused.
constexpr uint8_t kUnmappedScanCode = 0xFF;

constexpr uint16_t kEscapeKeystroke = 0x011B;

inline uint16_t Keystroke(uint8_t scan_code, uint8_t character) {
    return static_cast<uint16_t>((scan_code << 8) | character);
}

// A key with character 0: cursor keys, function keys, Alt combinations.
inline uint16_t ExtendedKey(uint8_t scan_code) { return Keystroke(scan_code, 0); }

// A byte from the keyboard as the PC's BIOS would store that key.
uint16_t KeystrokeForByte(uint8_t byte);

// Alt with the key that sends `byte`.
uint16_t AltKeystroke(uint8_t byte);

// The scan code of the key a CSI number ~ sequence stands for.
uint8_t ScanCodeForTilde(uint16_t number);

// The scan code of the key a CSI or SS3 sequence with this final byte
// stands for.
uint8_t ScanCodeForFinal(uint8_t final_byte);

}  // namespace terminal
