// The keystrokes of a US PC keyboard for the bytes and sequences terminals send.
#include "console/emulated/ansi/pc_keys.h"

namespace terminal {
namespace {

// Scan codes of a US keyboard for the printable ASCII characters 20h-7Eh; a
// shifted character has the scan code of its unshifted key.
const uint8_t kPrintableScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 20-2F
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 30-3F
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 40-4F
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 50-5F
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 60-6F
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // 70-7E

}  // namespace

uint16_t KeystrokeForByte(uint8_t byte) {
    switch (byte) {
        case 0x00: return Keystroke(0x03, 0x00);  // Ctrl-@: character 0, never the empty keystroke
        case 0x08: return Keystroke(0x0E, 0x08);
        case 0x09: return Keystroke(0x0F, 0x09);
        case 0x0A: return Keystroke(0x24, 0x0A);  // Ctrl-J
        case 0x0D: return Keystroke(0x1C, 0x0D);
        case 0x1B: return kEscapeKeystroke;
        case 0x1C: return Keystroke(0x2B, 0x1C);
        case 0x1D: return Keystroke(0x1B, 0x1D);
        case 0x1E: return Keystroke(0x07, 0x1E);
        case 0x1F: return Keystroke(0x0C, 0x1F);
        case 0x7F: return Keystroke(0x0E, 0x08);  // the Backspace key of most terminals
        default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) return Keystroke(kPrintableScanCodes['a' + byte - 1 - 0x20], byte);
    if (byte >= 0x20 && byte <= 0x7E) return Keystroke(kPrintableScanCodes[byte - 0x20], byte);
    // A byte of a non-UTF-8 encoding: its value is the character.
    return Keystroke(0, byte);
}

// Alt with a key gives the key's scan code and character 0 on the PC; Alt
// with a digit has a scan code of its own.
uint16_t AltKeystroke(uint8_t byte) {
    if (byte >= '1' && byte <= '9') return ExtendedKey(static_cast<uint8_t>(0x78 + byte - '1'));
    if (byte == '0') return ExtendedKey(0x81);
    if (byte == 0x7F) return ExtendedKey(0x0E);
    if (byte >= 0x20 && byte <= 0x7E) return ExtendedKey(kPrintableScanCodes[byte - 0x20]);
    return ExtendedKey(kUnmappedScanCode);
}

uint8_t ScanCodeForTilde(uint16_t number) {
    switch (number) {
        case 1:
        case 7: return 0x47;  // Home
        case 2: return 0x52;  // Insert
        case 3: return 0x53;  // Delete
        case 4:
        case 8: return 0x4F;  // End
        case 5: return 0x49;  // Page Up
        case 6: return 0x51;  // Page Down
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<uint8_t>(0x3B + number - 11);  // F1-F5
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<uint8_t>(0x40 + number - 17);  // F6-F10
        case 23: return 0x85;                                      // F11
        case 24: return 0x86;                                      // F12
        default: return kUnmappedScanCode;
    }
}

// Final bytes shared by CSI and SS3 key sequences.
uint8_t ScanCodeForFinal(uint8_t final_byte) {
    switch (final_byte) {
        case 'A': return 0x48;
        case 'B': return 0x50;
        case 'C': return 0x4D;
        case 'D': return 0x4B;
        case 'E': return 0x4C;  // the keypad's middle key
        case 'H': return 0x47;
        case 'F': return 0x4F;
        case 'P': return 0x3B;
        case 'Q': return 0x3C;
        case 'R': return 0x3D;
        case 'S': return 0x3E;
        case 'Z': return 0x0F;  // Shift-Tab
        default: return kUnmappedScanCode;
    }
}

}  // namespace terminal
