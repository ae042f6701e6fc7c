/*
 * Turns a terminal's byte stream into keystrokes in the PC BIOS form, scan code in the high byte
 * and character in the low, and into events for the terminal's replies to queries. Bytes go one at
 * a time through FeedInputByte, a state machine whose whole memory is the KeyDecoder, and results
 * are appended to the caller's InputEvents. A lone ESC looks just like the start of a sequence, so
 * when input pauses with DecoderPending true, ResolvePendingInput settles what the bytes so far
 * meant. The decoder must be reset before its first byte.
 */
#include "console/emulated/terminal/key_decoder.h"

#include <string.h>

namespace terminal {
namespace {

// The glyphs of the PC character set from 80h to FFh, and the pictures it
// shows for the control codes 01h-1Fh and 7Fh.
const uint16_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
// Indexed by the code itself; entry 0 is a blank, as code 0 has no picture.
const uint16_t kControlGlyphs[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                     0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                     0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                     0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Scan codes of a US keyboard for the printable ASCII characters 20h-7Eh; a
// shifted character has the scan code of its unshifted key.
const uint8_t kPrintableScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 20-2F
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 30-3F
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 40-4F
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 50-5F
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 60-6F
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // 70-7E

// Scan code 1Eh with 'a' (61h) makes 1E61h.
uint16_t Keystroke(uint8_t scan_code, uint8_t character) { return static_cast<uint16_t>((scan_code << 8) | character); }

// A byte from the keyboard as the PC's BIOS would store that key.
uint16_t KeystrokeForByte(uint8_t byte) {
    // 08h, 09h and 0Dh are also Ctrl-H, Ctrl-I and Ctrl-M. They are taken as Backspace, Tab and
    // Enter, so these cases must come before the letter range below.
    switch (byte) {
        case 0x00: return Keystroke(0x03, 0x00);  // Ctrl-@: character 0, never the empty keystroke
        case 0x08: return Keystroke(0x0E, 0x08);
        case 0x09: return Keystroke(0x0F, 0x09);
        case 0x0A: return Keystroke(0x24, 0x0A);  // Ctrl-J
        case 0x0D: return Keystroke(0x1C, 0x0D);
        case 0x1B: return kEscapeKeystroke;
        // Ctrl with \, ], ^ and _ lies past the 26 letters, so the scan codes of those four keys
        // are given one by one.
        case 0x1C: return Keystroke(0x2B, 0x1C);
        case 0x1D: return Keystroke(0x1B, 0x1D);
        case 0x1E: return Keystroke(0x07, 0x1E);
        case 0x1F: return Keystroke(0x0C, 0x1F);
        case 0x7F: return Keystroke(0x0E, 0x08);  // the Backspace key of most terminals
        default: break;
    }
    // Ctrl with a letter: 03h becomes 'c', whose scan code is 2Eh, so the keystroke is 2E03h.
    if (byte >= 0x01 && byte <= 0x1A) return Keystroke(kPrintableScanCodes['a' + byte - 1 - 0x20], byte);
    if (byte >= 0x20 && byte <= 0x7E) return Keystroke(kPrintableScanCodes[byte - 0x20], byte);
    // A byte of a non-UTF-8 encoding: its value is the character.
    return Keystroke(0, byte);
}

uint16_t ExtendedKey(uint8_t scan_code) { return Keystroke(scan_code, 0); }

// Alt with a key gives the key's scan code and character 0 on the PC; Alt
// with a digit has a scan code of its own.
uint16_t AltKeystroke(uint8_t byte) {
    // The digit row runs on from 78h: '1' gives 78h, '5' gives 7Ch and '9' gives 80h. The 0 key
    // stands after 9 on the keyboard and so takes 81h.
    if (byte >= '1' && byte <= '9') return ExtendedKey(static_cast<uint8_t>(0x78 + byte - '1'));
    if (byte == '0') return ExtendedKey(0x81);
    if (byte == 0x7F) return ExtendedKey(0x0E);
    if (byte >= 0x20 && byte <= 0x7E) return ExtendedKey(kPrintableScanCodes[byte - 0x20]);
    return ExtendedKey(kUnmappedScanCode);
}

void Push(InputEvents& events, const InputEvent& event) {
    // A full list drops the event without a word, and nothing here empties it, so the caller must
    // do so between feeds. One byte can add three events: an ESC and then a control byte inside an
    // OSC give the OSC's event, Escape and the control key.
    if (events.count < sizeof events.items / sizeof events.items[0]) events.items[events.count++] = event;
}

InputEvent Event(InputKind kind) {
    InputEvent event;
    // Fields that a kind does not use read as 0 or false.
    memset(&event, 0, sizeof event);
    event.kind = kind;
    return event;
}

void PushKey(InputEvents& events, uint16_t keystroke) {
    InputEvent event = Event(InputKind::kKey);
    event.keystroke = keystroke;
    Push(events, event);
}

void Keep(KeyDecoder& d, uint8_t byte) {
    // Bytes past the limit are lost, but the sequence is still followed to its end, so its tail
    // does not come out as keys. The flag then keeps the finishing function from reading a
    // truncated text.
    if (d.kept_length < kKeptSequenceBytes)
        d.kept[d.kept_length++] = byte;
    else
        d.overflowed = true;
}

void StartSequence(KeyDecoder& d, DecoderState state) {
    // The cursor report flags are left alone: they concern a query still unanswered and must
    // outlive the sequences that come in between.
    d.state = state;
    d.kept_length = 0;
    d.overflowed = false;
}

// Parameters of a CSI: up to `max` decimal numbers split by ';', each
// clamped; absent ones are 0.
uint8_t ParseParameters(const uint8_t* bytes, size_t length, uint16_t* values, uint8_t max) {
    uint8_t count = 0;
    uint32_t value = 0;
    bool any = false;
    // Bytes that are neither digits nor ';', such as the '$' of a mode report, are passed over.
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            // Clamped after every digit, so the 32-bit value cannot overflow however many digits
            // come.
            if (value > 0xFFFF) value = 0xFFFF;
            any = true;
        } else if (b == ';') {
            // The count goes on past `max` though the value is dropped, so a caller can tell that
            // there were too many: "1;2;3" with a `max` of 2 stores 1 and 2 and returns 3.
            if (count < max) values[count] = static_cast<uint16_t>(value);
            ++count;
            value = 0;
            any = true;
        }
    }
    // Closes the last parameter, which no ';' follows. "5;" is two parameters, 5 and 0, while an
    // empty text is none.
    if (any) {
        if (count < max) values[count] = static_cast<uint16_t>(value);
        ++count;
    }
    for (uint8_t i = count; i < max; ++i) values[i] = 0;
    return count;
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
        // The numbering skips 16 and 22, so the function keys need separate ranges: 15 gives 3Fh
        // (F5) and 17 gives 40h (F6).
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
        // A to D are the arrows up, down, right and left.
        case 'A': return 0x48;
        case 'B': return 0x50;
        case 'C': return 0x4D;
        case 'D': return 0x4B;
        case 'E': return 0x4C;  // the keypad's middle key
        case 'H': return 0x47;
        case 'F': return 0x4F;
        // P to S are F1 to F4, with scan codes that run on from 3Bh.
        case 'P': return 0x3B;
        case 'Q': return 0x3C;
        case 'R': return 0x3D;
        case 'S': return 0x3E;
        case 'Z': return 0x0F;  // Shift-Tab
        default: return kUnmappedScanCode;
    }
}

void FinishCsi(KeyDecoder& d, uint8_t final_byte, InputEvents& events) {
    d.state = DecoderState::kGround;
    // A report or key whose parameters were cut could be taken for another, so it is not
    // interpreted at all.
    if (d.overflowed) {
        Push(events, Event(InputKind::kIgnored));
        return;
    }
    const uint8_t* params = d.kept;
    size_t length = d.kept_length;
    uint8_t marker = 0;
    // A private marker ('<', '=', '>' or '?') counts only as the first byte; it is taken off so
    // that the parameters start at their digits.
    if (length > 0 && params[0] >= 0x3C && params[0] <= 0x3F) {
        marker = params[0];
        ++params;
        --length;
    }
    uint8_t intermediate = 0;
    for (size_t i = 0; i < length; ++i)
        if (params[i] >= 0x20 && params[i] <= 0x2F) intermediate = params[i];

    uint16_t values[2];
    const uint8_t count = ParseParameters(params, length, values, 2);

    // ESC [?2026;2$y reports mode 2026 with value 2. A value above 255 is held at 255, as a plain
    // cast would turn 256 into 0.
    if (marker == '?' && intermediate == '$' && final_byte == 'y') {
        InputEvent event = Event(InputKind::kModeReport);
        event.mode = values[0];
        event.mode_value = static_cast<uint8_t>(values[1] > 0xFF ? 0xFF : values[1]);
        Push(events, event);
        return;
    }
    if (marker == '?' && final_byte == 'c') {
        // Once the device attributes have come, a cursor report is no longer waited for, and a
        // later CSI ending in R is read as F3.
        d.cursor_report_expected = false;
        Push(events, Event(InputKind::kDeviceAttributes));
        return;
    }
    if (marker == '<' && intermediate == 0 && final_byte == 'c') {
        InputEvent event = Event(InputKind::kFeatureReport);
        uint16_t feature = 0;
        // The list may be longer than the two values parsed above, so it is walked again here. The
        // loop runs one step past the end, so the last number is closed as a ';' would close it:
        // "1;2" finds the 2, while "1;22" does not.
        for (size_t i = 0; i <= length; ++i) {
            if (i == length || params[i] == ';') {
                if (feature == 2) event.palette_settable = true;
                feature = 0;
            } else if (params[i] >= '0' && params[i] <= '9' && feature < 1000) {
                feature = static_cast<uint16_t>(feature * 10 + (params[i] - '0'));
            }
        }
        Push(events, event);
        return;
    }
    // Only ESC [0n counts: with no parameter the count is 0, and the sequence falls through to an
    // unmapped key.
    if (marker == 0 && intermediate == 0 && final_byte == 'n' && count == 1 && values[0] == 0) {
        Push(events, Event(InputKind::kStatusReport));
        return;
    }
    // ESC [1;5R is both Ctrl-F3 and a cursor at row 1, column 5. While the report is on time it is
    // taken as the cursor; once late, as the key. A late 1;80 is still a report, as no modifier
    // number goes beyond 16.
    const bool modified_f3_form = values[0] == 1 && values[1] >= 2 && values[1] <= 16;
    if (marker == 0 && intermediate == 0 && final_byte == 'R' && count == 2 && d.cursor_report_expected &&
        !(d.cursor_report_late && modified_f3_form)) {
        // One query has one answer, so the next R is a key again.
        d.cursor_report_expected = false;
        InputEvent event = Event(InputKind::kCursorReport);
        event.row = values[0];
        event.column = values[1];
        Push(events, event);
        return;
    }
    // Everything else a terminal sends with a private marker or an
    // intermediate is a report, not a key (DA2, DECRQSS answers, focus...).
    if (marker != 0 || intermediate != 0 || final_byte == 'I' || final_byte == 'O') {
        Push(events, Event(InputKind::kIgnored));
        return;
    }
    // A sequence ending in '~' names its key by the first number, the others by the final letter.
    // Modifiers in the second number are not looked at: ESC [1;5C gives the same 4D00h as ESC [C.
    const uint8_t scan = final_byte == '~' ? ScanCodeForTilde(values[0]) : ScanCodeForFinal(final_byte);
    PushKey(events, ExtendedKey(scan));
}

// "rgb:R/G/B" with 1 to 4 hex digits per component, scaled to 16 bits.
bool ParseRgbSpec(const uint8_t* bytes, size_t length, uint16_t (&rgb16)[3]) {
    // A failure may leave some components already written, so the result must be looked at before
    // the colour is used.
    if (length < 4 || memcmp(bytes, "rgb:", 4) != 0) return false;
    size_t i = 4;
    for (int component = 0; component < 3; ++component) {
        uint32_t value = 0;
        uint32_t digits = 0;
        while (i < length && bytes[i] != '/') {
            const uint8_t b = bytes[i];
            uint32_t digit;
            if (b >= '0' && b <= '9')
                digit = b - '0';
            else if (b >= 'a' && b <= 'f')
                digit = b - 'a' + 10u;
            else if (b >= 'A' && b <= 'F')
                digit = b - 'A' + 10u;
            else
                return false;
            value = value * 16 + digit;
            if (++digits > 4) return false;
            ++i;
        }
        if (digits == 0) return false;
        const uint32_t max = (1u << (4 * digits)) - 1;
        // Scaled by the largest value of that many digits, with rounding: "f" gives FFFFh and "ab"
        // gives ABABh. Four digits at most keep the product within 32 bits.
        rgb16[component] = static_cast<uint16_t>((value * 65535u + max / 2) / max);
        // The digits stopped at a '/' or at the end. The first two components need the '/'; after
        // the third nothing may follow, not even a '/'.
        if (component < 2) {
            if (i >= length) return false;
            ++i;  // the '/'
        } else if (i != length) {
            return false;
        }
    }
    return true;
}

void FinishOsc(KeyDecoder& d, InputEvents& events) {
    d.state = DecoderState::kGround;
    // The kind changes only once a whole reply has parsed, so a malformed or overlong one still
    // gives exactly one event, an ignored one.
    InputEvent event = Event(InputKind::kIgnored);
    if (!d.overflowed) {
        const uint8_t* b = d.kept;
        const size_t n = d.kept_length;
        if (n > 2 && b[0] == '4' && b[1] == ';') {
            size_t i = 2;
            uint32_t index = 0;
            size_t digits = 0;
            // "4;1;rgb:ffff/0000/0000" gives index 1 and red. A fifth digit ends the loop where a
            // ';' is needed, so such an index is refused.
            while (i < n && b[i] >= '0' && b[i] <= '9' && digits < 4) {
                index = index * 10 + (b[i] - '0');
                ++i;
                ++digits;
            }
            if (digits > 0 && index <= 255 && i < n && b[i] == ';' && ParseRgbSpec(b + i + 1, n - i - 1, event.rgb16)) {
                event.kind = InputKind::kPaletteReply;
                event.palette_index = static_cast<uint8_t>(index);
            }
        } else if (n > 3 && b[0] == '1' && b[1] == '0' && b[2] == ';' && ParseRgbSpec(b + 3, n - 3, event.rgb16)) {
            event.kind = InputKind::kForegroundReply;
        }
    }
    Push(events, event);
}

void FeedGround(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    if (byte == 0x1B) {
        StartSequence(d, DecoderState::kEscape);
        return;
    }
    // UTF-8: a lead byte and its continuation bytes are one key.
    if (byte >= 0xC2 && byte <= 0xF4) {
        d.state = DecoderState::kUtf8;
        d.utf8_lead = byte;
        // The lead byte tells how many bytes follow and holds the top bits: E2h needs two more and
        // contributes 2.
        d.utf8_needed = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        d.utf8_codepoint = byte & (byte >= 0xF0 ? 0x07u : byte >= 0xE0 ? 0x0Fu : 0x1Fu);
        return;
    }
    PushKey(events, KeystrokeForByte(byte));
}

void FeedUtf8(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    // In a single-byte encoding E9h then 'a' ends up here and gives 00E9h and 1E61h. The second
    // byte is read afresh, so an ESC still starts a sequence.
    if ((byte & 0xC0) != 0x80) {
        // A broken character: its lead byte stands alone.
        d.state = DecoderState::kGround;
        PushKey(events, KeystrokeForByte(d.utf8_lead));
        FeedGround(d, byte, events);
        return;
    }
    // Each continuation byte adds six bits: E2h 82h A7h builds 2, 82h and 20A7h, which is
    // character 9Eh and so keystroke 009Eh.
    d.utf8_codepoint = (d.utf8_codepoint << 6) | (byte & 0x3Fu);
    if (--d.utf8_needed > 0) return;
    d.state = DecoderState::kGround;
    const uint8_t code = Cp437FromCodepoint(d.utf8_codepoint);
    // A character outside the PC set still counts as a key press, with the unmapped scan code and
    // character 0.
    PushKey(events, code != 0 ? Keystroke(0, code) : ExtendedKey(kUnmappedScanCode));
}

}  // namespace

// A zeroed decoder is at rest only as long as kGround is the enumerator of value 0. Any expected
// cursor report is forgotten too, so it has to be announced after the reset.
void ResetDecoder(KeyDecoder& decoder) { memset(&decoder, 0, sizeof decoder); }

bool DecoderPending(const KeyDecoder& decoder) { return decoder.state != DecoderState::kGround; }

void FeedInputByte(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    switch (d.state) {
        case DecoderState::kGround: FeedGround(d, byte, events); return;
        case DecoderState::kUtf8: FeedUtf8(d, byte, events); return;
        case DecoderState::kEscape:
            // The byte after an ESC decides between a sequence, a string and Alt with a key.
            switch (byte) {
                case '[': StartSequence(d, DecoderState::kCsi); return;
                case 'O': StartSequence(d, DecoderState::kSs3); return;
                case ']': StartSequence(d, DecoderState::kOsc); return;
                // DCS, APC, PM and SOS strings: their contents are skipped, not kept.
                case 'P':
                case '_':
                case '^':
                case 'X': StartSequence(d, DecoderState::kString); return;
                case 0x1B:
                    // Escape pressed twice: the first is a key of its own.
                    PushKey(events, kEscapeKeystroke);
                    StartSequence(d, DecoderState::kEscape);
                    return;
                default: break;
            }
            d.state = DecoderState::kGround;
            // Terminals send Alt with a key as ESC and the key's byte: ESC 'x' gives 2D00h.
            if (byte >= 0x20 && byte <= 0x7F) {
                PushKey(events, AltKeystroke(byte));
            } else {
                // No Alt key fits a control or high byte, so both stand alone: ESC 0Dh gives
                // Escape and Enter.
                PushKey(events, kEscapeKeystroke);
                FeedGround(d, byte, events);
            }
            return;
        case DecoderState::kCsi:
            // 40h-7Eh ends the sequence; 20h-3Fh are its parameters and intermediates.
            if (byte >= 0x40 && byte <= 0x7E) {
                FinishCsi(d, byte, events);
            } else if (byte >= 0x20 && byte <= 0x3F) {
                Keep(d, byte);
            } else {
                // A control byte cuts the sequence: what came so far is one
                // key, and the byte is read afresh.
                d.state = DecoderState::kGround;
                PushKey(events, ExtendedKey(kUnmappedScanCode));
                FeedGround(d, byte, events);
            }
            return;
        case DecoderState::kSs3:
            // SS3 takes a single byte, so the state is left before that byte is looked at: ESC O P
            // gives F1, 3B00h.
            d.state = DecoderState::kGround;
            if (byte >= 0x40 && byte <= 0x7E) {
                PushKey(events, ExtendedKey(ScanCodeForFinal(byte)));
            } else {
                // Not a key sequence after all: it was Alt-O, 1800h, and the byte is input of its
                // own.
                PushKey(events, AltKeystroke('O'));
                FeedGround(d, byte, events);
            }
            return;
        case DecoderState::kOsc:
            // An OSC ends with BEL or with ESC and a backslash; the ESC alone decides nothing yet.
            if (byte == 0x07) {
                FinishOsc(d, events);
            } else if (byte == 0x1B) {
                d.state = DecoderState::kOscEscape;
            } else {
                Keep(d, byte);
            }
            return;
        case DecoderState::kOscEscape:
            FinishOsc(d, events);
            // The backslash is the terminator's second half and is used up here. Any other byte is
            // fed again as if its ESC had just been read; that goes one call deep, as the escape
            // state never feeds itself.
            if (byte != '\\') {
                // Not a string terminator: the ESC began something new.
                StartSequence(d, DecoderState::kEscape);
                FeedInputByte(d, byte, events);
            }
            return;
        case DecoderState::kString:
            // Nothing is stored, so a string may be of any length. BEL does not end it, unlike an
            // OSC.
            if (byte == 0x1B) d.state = DecoderState::kStringEscape;
            return;
        case DecoderState::kStringEscape:
            // Ends as an OSC does, but with nothing kept to interpret.
            d.state = DecoderState::kGround;
            Push(events, Event(InputKind::kIgnored));
            if (byte != '\\') {
                StartSequence(d, DecoderState::kEscape);
                FeedInputByte(d, byte, events);
            }
            return;
    }
}

void ResolvePendingInput(KeyDecoder& d, InputEvents& events) {
    // The state is copied and cleared first, so whatever arrives later starts afresh, even the
    // rest of a sequence given up here.
    const DecoderState state = d.state;
    d.state = DecoderState::kGround;
    switch (state) {
        case DecoderState::kGround: return;
        case DecoderState::kEscape: PushKey(events, kEscapeKeystroke); return;
        case DecoderState::kCsi: PushKey(events, ExtendedKey(kUnmappedScanCode)); return;
        // ESC O with nothing behind it was Alt-O.
        case DecoderState::kSs3: PushKey(events, AltKeystroke('O')); return;
        case DecoderState::kUtf8: PushKey(events, KeystrokeForByte(d.utf8_lead)); return;
        // Strings are replies, not typing, so an unfinished one gives no key.
        case DecoderState::kOsc:
        case DecoderState::kOscEscape:
        case DecoderState::kString:
        case DecoderState::kStringEscape: Push(events, Event(InputKind::kIgnored)); return;
    }
}

uint32_t CodepointFromCp437(uint8_t code) {
    // Codes below 20h give their pictures, not control characters: 01h gives 263Ah.
    if (code < 0x20) return kControlGlyphs[code];
    if (code < 0x7F) return code;
    if (code == 0x7F) return 0x2302;
    return kHighGlyphs[code - 0x80];
}

uint8_t Cp437FromCodepoint(uint32_t codepoint) {
    // ASCII maps to itself; the rest is searched from 80h up, so 00C7h gives 80h.
    if (codepoint >= 0x20 && codepoint < 0x7F) return static_cast<uint8_t>(codepoint);
    for (int i = 0; i < 128; ++i)
        if (kHighGlyphs[i] == codepoint) return static_cast<uint8_t>(0x80 + i);
    // No match. The control pictures are not searched, so 263Ah also gives 0 and cannot come back
    // as control code 01h.
    return 0;
}

}  // namespace terminal
