// Turning the bytes a terminal sends into BIOS-style keystrokes, and telling
// the terminal's own replies (cursor reports, mode reports, palette answers)
// apart from keys so that none of them is ever taken for a key.
//
// Plain state fed one byte at a time; no I/O, so the fuzzer and the tests
// drive it directly.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/emulated/ansi/pc_keys.h"

namespace terminal {

enum class InputKind : uint8_t {
    kKey,               // keystroke: scan code high, character low
    kCursorReport,      // CSI row ; column R, while one is expected
    kModeReport,        // CSI ? mode ; value $ y
    kDeviceAttributes,  // CSI ? ... c
    kPaletteReply,      // OSC 4 ; index ; rgb:... ended by BEL, ST or a lone ESC
    kForegroundReply,   // OSC 10 ; rgb:...
    kBackgroundReply,   // OSC 11 ; rgb:...
    kStatusReport,      // CSI 0 n (or 3 n): the answer to a status request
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
    uint16_t rgb16[3];      // palette, foreground and background replies, scaled to 16 bits
    bool palette_settable;  // feature report: 2 is in its list
};

// Bytes of one sequence kept for classifying it; longer sequences are
// consumed to their end but only these first bytes are looked at.
constexpr size_t kKeptSequenceBytes = 48;

// kStringEnd: an OSC or other string just ended by an ESC, which is its
// terminator whether a backslash follows (ST) or not (urxvt sends a lone
// ESC); a backslash right behind it is the rest of the ST.
enum class DecoderState : uint8_t { kGround, kEscape, kCsi, kSs3, kOsc, kString, kStringEnd, kUtf8 };

struct KeyDecoder {
    DecoderState state;
    uint8_t kept[kKeptSequenceBytes];
    uint8_t kept_length;
    bool overflowed;
    uint8_t utf8_needed;  // continuation bytes still to come
    uint32_t utf8_codepoint;
    uint8_t utf8_lead;
    bool string_c2;  // inside a string, a C2 that may begin the UTF-8 form of ST
};

// What the host knows of the replies still to come, which decides what a
// CSI row ; column R is: a cursor report while one has been asked for and
// not yet answered (nor given up), otherwise a modified F3 key where it has
// that key's form (CSI 1 ; modifier R), and nothing where it has not.
struct ReplyExpectations {
    bool cursor_report_expected;
};

// The most events one byte can complete: a string cut off by an ESC, the
// ESC itself, and a plain byte after it.
constexpr uint8_t kMaxEventsPerByte = 3;

struct InputEvents {
    InputEvent items[kMaxEventsPerByte];
    uint8_t count;
    bool lost;  // more events than kMaxEventsPerByte: a decoder fault
};

void ResetDecoder(KeyDecoder& decoder);

// Feeds one byte; the events it completes are appended to `events`.
void FeedInputByte(KeyDecoder& decoder, uint8_t byte, const ReplyExpectations& expected, InputEvents& events);

// True while a sequence has begun and not ended.
bool DecoderPending(const KeyDecoder& decoder);

// True while the sequence begun has a form replies take (CSI, OSC, DCS and
// the other strings), not a lone ESC: a split reply may still be finished.
bool DecoderInReplyForm(const KeyDecoder& decoder);

// True inside a reply too long to keep (a string or CSI beyond
// kKeptSequenceBytes): no key can come before it ends, so its bytes may be
// read in blocks.
bool DecoderInLongReply(const KeyDecoder& decoder);

// How many of `bytes`, from the first, go on a string too long to keep
// without ending it: feeding them would change nothing, so a caller may
// pass over them (a megabyte's string, in one scan rather than a step per
// byte). 0 outside such a string, or where the next byte must be fed.
size_t StringBodyBytes(const KeyDecoder& decoder, const uint8_t* bytes, size_t length);

// The time-out after a sequence stalled: a lone ESC becomes the Escape key,
// a cut-off key sequence one key, a cut-off string an ignored reply.
void ResolvePendingInput(KeyDecoder& decoder, InputEvents& events);

}  // namespace terminal
