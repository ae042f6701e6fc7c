// Turning the bytes a terminal sends into BIOS-style keystrokes, and telling
// the terminal's own replies (cursor reports, mode reports, palette answers)
// apart from keys so that none of them is ever taken for a key.
//
// Plain state fed one byte at a time; no I/O, so the fuzzer and the tests
// drive it directly.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace terminal {

enum class InputKind : uint8_t {
    kKey,               // keystroke: scan code high, character low
    kCursorReport,      // CSI row ; column R, while one is expected
    kModeReport,        // CSI ? mode ; value $ y
    kDeviceAttributes,  // CSI ? ... c
    kPaletteReply,      // OSC 4 ; index ; rgb:... terminated by BEL or ST
    kForegroundReply,   // OSC 10 ; rgb:...
    kStatusReport,      // CSI 0 n, the answer to CSI 5 n
    kFeatureReport,     // CSI < ... c, an ANSI-BBS terminal's features
    kIgnored,           // any other reply or string, or a sequence cut short
};

struct InputEvent {
    InputKind kind;
    uint16_t keystroke;
    uint16_t row;  // cursor report, from 1
    uint16_t column;
    uint16_t mode;  // mode report
    uint8_t mode_value;
    uint8_t palette_index;
    uint16_t rgb16[3];      // palette and foreground replies, scaled to 16 bits
    bool palette_settable;  // feature report: 2 is in its list
};

// A key the PC keyboard has no code for still has to be one keystroke with
// character 0, and scan code 0 would make it the empty keystroke that stands
// for Ctrl-Break; this scan code is otherwise unused.
constexpr uint8_t kUnmappedScanCode = 0xFF;

constexpr uint16_t kEscapeKeystroke = 0x011B;

// Bytes of one sequence kept for classifying it; longer sequences are
// consumed to their end but only these first bytes are looked at.
constexpr size_t kKeptSequenceBytes = 48;

enum class DecoderState : uint8_t { kGround, kEscape, kCsi, kSs3, kOsc, kOscEscape, kString, kStringEscape, kUtf8 };

struct KeyDecoder {
    DecoderState state;
    uint8_t kept[kKeptSequenceBytes];
    uint8_t kept_length;
    bool overflowed;
    uint8_t utf8_needed;  // continuation bytes still to come
    uint32_t utf8_codepoint;
    uint8_t utf8_lead;
    // A CSI ... R is a cursor report only while one has been asked for and
    // not yet answered; otherwise it is a modified F3 key. The device
    // attributes reply, which terminals send last, ends the expectation.
    bool cursor_report_expected;
    // Set once the wait for the replies is over: a report may still come
    // late, but CSI 1 ; m R is then the key, which always has that form, so
    // a terminal that never answers does not take Shift-F3 and the like.
    bool cursor_report_late;
};

// Up to three events can complete on one byte: a string cut off by an ESC,
// the ESC itself, and a plain byte after it.
struct InputEvents {
    InputEvent items[4];
    uint8_t count;
};

void ResetDecoder(KeyDecoder& decoder);

// Feeds one byte; the events it completes are appended to `events`.
void FeedInputByte(KeyDecoder& decoder, uint8_t byte, InputEvents& events);

// True while a sequence has begun and not ended.
bool DecoderPending(const KeyDecoder& decoder);

// The time-out after a sequence stalled: a lone ESC becomes the Escape key,
// a cut-off key sequence one key, a cut-off string an ignored reply.
void ResolvePendingInput(KeyDecoder& decoder, InputEvents& events);

// PC character set code for a Unicode code point, or 0 when it has none.
uint8_t Cp437FromCodepoint(uint32_t codepoint);
// Unicode code point for a PC character set code, as the screen shows it.
uint32_t CodepointFromCp437(uint8_t code);

}  // namespace terminal
