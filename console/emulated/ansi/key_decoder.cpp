// The key decoder's state machine: bytes in, keystrokes and replies out.
#include "console/emulated/ansi/key_decoder.h"

#include <string.h>

#include "console/emulated/ansi/colour_reply.h"
#include "console/emulated/ansi/cp437.h"

namespace terminal {
namespace {

void Push(InputEvents& events, const InputEvent& event) {
    if (events.count < kMaxEventsPerByte)
        events.items[events.count++] = event;
    else
        events.lost = true;
}

InputEvent Event(InputKind kind) {
    InputEvent event;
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
    if (d.kept_length < kKeptSequenceBytes)
        d.kept[d.kept_length++] = byte;
    else
        d.overflowed = true;
}

void StartSequence(KeyDecoder& d, DecoderState state) {
    d.state = state;
    d.kept_length = 0;
    d.overflowed = false;
    d.string_c2 = false;
}

// Parameters of a CSI: up to `max` decimal numbers split by ';', each
// clamped; absent ones are 0.
uint8_t ParseParameters(const uint8_t* bytes, size_t length, uint16_t* values, uint8_t max) {
    uint8_t count = 0;
    uint32_t value = 0;
    bool any = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            if (value > 0xFFFF) value = 0xFFFF;
            any = true;
        } else if (b == ';') {
            if (count < max) values[count] = static_cast<uint16_t>(value);
            ++count;
            value = 0;
            any = true;
        }
    }
    if (any) {
        if (count < max) values[count] = static_cast<uint16_t>(value);
        ++count;
    }
    for (uint8_t i = count; i < max; ++i) values[i] = 0;
    return count;
}

void FinishCsi(KeyDecoder& d, uint8_t final_byte, const ReplyExpectations& expected, InputEvents& events) {
    d.state = DecoderState::kGround;
    // A device attributes answer can list more features than are kept; its
    // form, marker and final byte, still makes it that answer.
    if (d.overflowed) {
        const bool attributes = d.kept_length > 0 && d.kept[0] == '?' && final_byte == 'c';
        Push(events, Event(attributes ? InputKind::kDeviceAttributes : InputKind::kIgnored));
        return;
    }
    const uint8_t* params = d.kept;
    size_t length = d.kept_length;
    uint8_t marker = 0;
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

    if (marker == '?' && intermediate == '$' && final_byte == 'y') {
        InputEvent event = Event(InputKind::kModeReport);
        event.mode = values[0];
        event.mode_value = static_cast<uint8_t>(values[1] > 0xFF ? 0xFF : values[1]);
        Push(events, event);
        return;
    }
    if (marker == '?' && final_byte == 'c') {
        Push(events, Event(InputKind::kDeviceAttributes));
        return;
    }
    if (marker == '<' && intermediate == 0 && final_byte == 'c') {
        InputEvent event = Event(InputKind::kFeatureReport);
        uint16_t feature = 0;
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
    // Shift-F3 and the like send CSI 1 ; m R, which is also the report of a
    // cursor in row 1: while a report is owed, the form is the report's.
    // Only a well-formed one is a report (two numbers, each from 1); one
    // malformed while a report is owed, or not in a modified F3's form, is
    // a stray reply and no key.
    if (marker == 0 && intermediate == 0 && final_byte == 'R') {
        const bool well_formed = count == 2 && values[0] >= 1 && values[1] >= 1;
        if (well_formed && expected.cursor_report_expected) {
            InputEvent event = Event(InputKind::kCursorReport);
            event.row = values[0];
            event.column = values[1];
            Push(events, event);
            return;
        }
        const bool modified_f3 = count == 2 && values[0] == 1 && values[1] >= 2 && values[1] <= 16;
        if (expected.cursor_report_expected || (count > 0 && !modified_f3)) {
            Push(events, Event(InputKind::kIgnored));
            return;
        }
    }
    // No key sends a CSI ending in n: it is a device status report.
    if (marker == 0 && intermediate == 0 && final_byte == 'n') {
        Push(events,
             Event(count == 1 && (values[0] == 0 || values[0] == 3) ? InputKind::kStatusReport : InputKind::kIgnored));
        return;
    }
    // Everything else a terminal sends with a private marker or an
    // intermediate is a report, not a key (DA2, DECRQSS answers, focus...).
    if (marker != 0 || intermediate != 0 || final_byte == 'I' || final_byte == 'O') {
        Push(events, Event(InputKind::kIgnored));
        return;
    }
    const uint8_t scan = final_byte == '~' ? ScanCodeForTilde(values[0]) : ScanCodeForFinal(final_byte);
    PushKey(events, ExtendedKey(scan));
}

void FinishOsc(KeyDecoder& d, InputEvents& events) {
    d.state = DecoderState::kGround;
    InputEvent event = Event(InputKind::kIgnored);
    if (!d.overflowed) ReadColourReply(d.kept, d.kept_length, event);
    Push(events, event);
}

// The C1 controls that begin or end a reply, in their 8-bit form (9Bh
// CSI, 9Dh OSC, 90h DCS, 98h SOS, 9Eh PM, 9Fh APC, 9Ch ST) or, from a UTF-8
// terminal, as U+0080-U+009F: no key sends them. Returns false for others.
bool FeedC1(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    switch (byte) {
        case 0x9B: StartSequence(d, DecoderState::kCsi); return true;
        case 0x9D: StartSequence(d, DecoderState::kOsc); return true;
        case 0x90:
        case 0x98:
        case 0x9E:
        case 0x9F: StartSequence(d, DecoderState::kString); return true;
        case 0x9C: Push(events, Event(InputKind::kIgnored)); return true;  // a stray ST
        default: return false;
    }
}

void FeedGround(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    if (byte == 0x1B) {
        StartSequence(d, DecoderState::kEscape);
        return;
    }
    if (FeedC1(d, byte, events)) return;
    // UTF-8: a lead byte and its continuation bytes are one key.
    if (byte >= 0xC2 && byte <= 0xF4) {
        d.state = DecoderState::kUtf8;
        d.utf8_lead = byte;
        d.utf8_needed = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        d.utf8_codepoint = byte & (byte >= 0xF0 ? 0x07u : byte >= 0xE0 ? 0x0Fu : 0x1Fu);
        return;
    }
    PushKey(events, KeystrokeForByte(byte));
}

void FeedUtf8(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    if ((byte & 0xC0) != 0x80) {
        // A broken character: its lead byte stands alone.
        d.state = DecoderState::kGround;
        PushKey(events, KeystrokeForByte(d.utf8_lead));
        FeedGround(d, byte, events);
        return;
    }
    d.utf8_codepoint = (d.utf8_codepoint << 6) | (byte & 0x3Fu);
    if (--d.utf8_needed > 0) return;
    d.state = DecoderState::kGround;
    if (d.utf8_codepoint < 0xA0 && FeedC1(d, static_cast<uint8_t>(d.utf8_codepoint), events)) return;
    const uint8_t code = Cp437FromCodepoint(d.utf8_codepoint);
    PushKey(events, code != 0 ? Keystroke(0, code) : ExtendedKey(kUnmappedScanCode));
}

// The end of an OSC or other string: BEL, ST in any form, or a lone ESC.
void FinishString(KeyDecoder& d, InputEvents& events) {
    if (d.state == DecoderState::kOsc)
        FinishOsc(d, events);
    else
        Push(events, Event(InputKind::kIgnored));
    d.state = DecoderState::kGround;
}

void FeedString(KeyDecoder& d, uint8_t byte, InputEvents& events) {
    const bool after_c2 = d.string_c2;
    d.string_c2 = false;
    if (byte == 0x9C) {  // ST, 8-bit or as UTF-8 C2 9C
        FinishString(d, events);
        return;
    }
    // Only an OSC's bytes are read, but every string's are counted as kept
    // so that one too long to keep shows as such, whatever its kind.
    if (after_c2) Keep(d, 0xC2);
    if (byte == 0x07) {
        FinishString(d, events);
    } else if (byte == 0x1B) {
        FinishString(d, events);
        d.state = DecoderState::kStringEnd;
    } else if (byte == 0xC2) {
        d.string_c2 = true;
    } else {
        Keep(d, byte);
    }
}

}  // namespace

void ResetDecoder(KeyDecoder& decoder) { memset(&decoder, 0, sizeof decoder); }

void FeedInputByte(KeyDecoder& d, uint8_t byte, const ReplyExpectations& expected, InputEvents& events) {
    switch (d.state) {
        case DecoderState::kGround: FeedGround(d, byte, events); return;
        case DecoderState::kUtf8: FeedUtf8(d, byte, events); return;
        case DecoderState::kEscape:
            switch (byte) {
                case '[': StartSequence(d, DecoderState::kCsi); return;
                case 'O': StartSequence(d, DecoderState::kSs3); return;
                case ']': StartSequence(d, DecoderState::kOsc); return;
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
            if (byte >= 0x20 && byte <= 0x7F) {
                PushKey(events, AltKeystroke(byte));
            } else {
                PushKey(events, kEscapeKeystroke);
                FeedGround(d, byte, events);
            }
            return;
        case DecoderState::kCsi:
            if (byte >= 0x40 && byte <= 0x7E) {
                FinishCsi(d, byte, expected, events);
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
            d.state = DecoderState::kGround;
            if (byte >= 0x40 && byte <= 0x7E) {
                PushKey(events, ExtendedKey(ScanCodeForFinal(byte)));
            } else {
                PushKey(events, AltKeystroke('O'));
                FeedGround(d, byte, events);
            }
            return;
        case DecoderState::kOsc:
        case DecoderState::kString: FeedString(d, byte, events); return;
        case DecoderState::kStringEnd:
            d.state = DecoderState::kGround;
            if (byte != '\\') FeedInputByte(d, byte, expected, events);
            return;
    }
}

void ResolvePendingInput(KeyDecoder& d, InputEvents& events) {
    const DecoderState state = d.state;
    d.state = DecoderState::kGround;
    switch (state) {
        case DecoderState::kGround: return;
        case DecoderState::kEscape: PushKey(events, kEscapeKeystroke); return;
        case DecoderState::kCsi: PushKey(events, ExtendedKey(kUnmappedScanCode)); return;
        case DecoderState::kSs3: PushKey(events, AltKeystroke('O')); return;
        case DecoderState::kUtf8: PushKey(events, KeystrokeForByte(d.utf8_lead)); return;
        case DecoderState::kOsc:
        case DecoderState::kString: Push(events, Event(InputKind::kIgnored)); return;
        case DecoderState::kStringEnd: return;  // the string's event has gone
    }
}

}  // namespace terminal
